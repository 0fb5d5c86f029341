"""Match 100000 names on a Dask cluster and check them against one process.

    python examples/python/dask_cluster.py                  # a local cluster of 4 processes
    python examples/python/dask_cluster.py tcp://host:8786  # a running cluster's scheduler

The reference list (16000 names) and the queries are the test support's
generated names.  On a real cluster, every worker needs the kestrel package
installed; the list itself travels with the work.
"""

import sys
from pathlib import Path

import dask.dataframe as dd
import distributed
import pandas as pd

import kestrel.dask
import kestrel.pandas

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "python" / "tools"))
import support  # noqa: E402  (the generated names)


def main() -> int:
    reference = [name.decode("latin-1") for name in support.generated_names(16000, 4242)]
    queries = pd.Series([name.decode("latin-1") for name in support.generated_names(100000, 99)])

    if len(sys.argv) > 1:
        client = distributed.Client(sys.argv[1])
        cluster = None
    else:
        # Nothing listens beyond this machine.
        cluster = distributed.LocalCluster(
            n_workers=4, processes=True, threads_per_worker=1, host="127.0.0.1",
            dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
        )
        client = distributed.Client(cluster)
    try:
        frame = kestrel.dask.match_series(dd.from_pandas(queries, npartitions=16), reference)
        result = frame.compute()
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    expected = kestrel.pandas.match_series(queries, reference)
    pd.testing.assert_frame_equal(result, expected)
    sure = int((result["certainty"] >= 8).sum())
    print(f"{len(result)} names matched on the cluster, as in one process; {sure} with certainty 8 or more")
    print(result.head())
    return 0


if __name__ == "__main__":
    sys.exit(main())
