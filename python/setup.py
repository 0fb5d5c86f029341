"""Builds the compiled core of the kestrel package.

CMake builds the library from the repository's own sources as a static,
position-independent archive whose symbols are all hidden (the target
``kestrel_pic``), and the parts of the kestrel command (``kestrel_cli_parts``,
which python -m kestrel runs); the extension links both in: the installed
module needs nothing from the build tree, and it exports nothing but its
init function.
The package metadata is in pyproject.toml; the version is the public
header's.
"""

import os
import re
import shutil
import subprocess
from pathlib import Path

import sysconfig

import pybind11
from pybind11.setup_helpers import Pybind11Extension, build_ext
from setuptools import setup

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
HEADER = ROOT / "include" / "kestrel.h"


def header_version() -> str:
    if not HEADER.exists():
        raise SystemExit(
            f"kestrel is built from the repository's sources, which are not beside {HERE}: "
            "install it from a checkout, with pip install ./python from its top"
        )
    text = HEADER.read_text(encoding="ascii")
    parts = [
        re.search(rf"^#define KESTREL_VERSION_{part} (\d+)", text, re.M).group(1)
        for part in ("MAJOR", "MINOR", "PATCH")
    ]
    return ".".join(parts)


class BuildWithLibrary(build_ext):
    """Builds the library archive with CMake before the extension."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "library"
        configure = [
            "cmake",
            "-S", str(ROOT),
            "-B", str(build),
            "-DCMAKE_BUILD_TYPE=Release",
            "-DKESTREL_BUILD_TESTS=OFF",
        ]
        if os.environ.get("KESTREL_WERROR"):
            configure.append("-DKESTREL_WERROR=ON")
        if not (build / "CMakeCache.txt").exists() and shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(
            ["cmake", "--build", str(build), "--target", "kestrel_cli_parts", "kestrel_pic",
             "--parallel"],
            check=True,
        )
        # The command's parts call the library: they come first.
        archives = [
            str(build / "programs" / "kestrel" / "libkestrel_cli_parts.a"),
            str(build / "library" / "libkestrel_pic.a"),
        ]
        ext.extra_objects = archives
        ext.depends = [*ext.depends, *archives]
        super().build_extension(ext)


# pybind11's and Python's headers are the system's: their warnings are
# not this package's.
warnings = [
    "-isystem", pybind11.get_include(),
    "-isystem", sysconfig.get_paths()["include"],
    "-Wall", "-Wextra", "-Wpedantic", "-Wshadow",
]
if os.environ.get("KESTREL_WERROR"):
    warnings.append("-Werror")

setup(
    version=header_version(),
    package_dir={"": "src"},
    packages=["kestrel"],
    package_data={"kestrel": ["py.typed", "*.pyi"]},
    exclude_package_data={"kestrel": ["*.cpp"]},
    ext_modules=[
        Pybind11Extension(
            "kestrel._core",
            ["src/kestrel/_core.cpp"],
            include_dirs=[str(ROOT / "include"), str(ROOT / "library" / "util"),
                          str(ROOT / "programs" / "kestrel")],
            cxx_std=20,
            include_pybind11=False,
            extra_compile_args=warnings,
            extra_link_args=[f"-Wl,--version-script={HERE / 'core.map'}"],
            depends=["core.map"],
        )
    ],
    cmdclass={"build_ext": BuildWithLibrary},
)
