"""python -m kestrel: the kestrel command, run by the package's compiled core.

    python -m kestrel [options] LIST [QUERIES]    is kestrel match
    python -m kestrel SUBCOMMAND ...              is kestrel SUBCOMMAND

A list file named like a subcommand is given as ./explain.  The command is
the one `kestrel` runs (man kestrel): the same options, output, messages,
signals and exit codes; only its usage lines name it differently.
"""

import os
import sys
from typing import List, Optional

from . import _core


def main(argv: Optional[List[str]] = None) -> int:
    args = sys.argv[1:] if argv is None else argv
    return _core.run_command([os.fsencode(arg) for arg in args], "python -m kestrel")


if __name__ == "__main__":
    sys.exit(main())
