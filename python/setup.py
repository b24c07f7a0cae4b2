"""pip install --no-build-isolation ./python (from the repository root):
builds the project with CMake (build/pip) and packages halvane with its
extension and the component libraries (libhalvane.so, the examples) in
halvane/lib, where the package looks first. Needs only what the project's
build needs and Debian's setuptools: no package index."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = Path(__file__).resolve().parent.parent


class CMakeBuild(build_ext):
    def build_extension(self, ext):
        build = ROOT / "build" / "pip"
        stage = build / "stage"
        jobs = os.environ.get("HALVANE_BUILD_JOBS", "3")
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DHALVANE_BUILD_TESTS=OFF", f"-DCMAKE_INSTALL_PREFIX={stage}",
                        f"-DPython3_EXECUTABLE={sys.executable}",
                        "-DHALVANE_PYTHON_INSTALL_DIR=python",
                        "-DHALVANE_PYTHON_RPATH=$ORIGIN/lib"], check=True)
        subprocess.run(["cmake", "--build", str(build), "-j", jobs], check=True)
        if stage.exists():
            shutil.rmtree(stage)
        subprocess.run(["cmake", "--install", str(build)], check=True, stdout=subprocess.DEVNULL)

        package = Path(self.get_ext_fullpath(ext.name)).parent
        libraries = package / "lib"
        libraries.mkdir(parents=True, exist_ok=True)
        for built in (stage / "python" / "halvane").glob("_halvane*.so"):
            shutil.copy2(built, Path(self.get_ext_fullpath(ext.name)))
        # The component libraries, beside one another as in an install.
        for library in (stage / "lib").glob("lib*.so*"):
            if library.is_symlink():
                target = libraries / library.name
                if target.exists() or target.is_symlink():
                    target.unlink()
                target.symlink_to(os.readlink(library))
            else:
                shutil.copy2(library, libraries / library.name)
        (package / "_where.py").write_text(
            "# Written by the pip build: the libraries are in lib/ inside the package.\n"
            "LIBRARY_DIRS = []\n")


setup(
    name="halvane",
    version="0.1.0",
    description="Halvane from Python: ODE integration by the Halvane component",
    packages=["halvane"],
    package_dir={"halvane": "halvane"},
    ext_modules=[Extension("halvane._halvane", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    install_requires=["numpy"],
    python_requires=">=3.9",
    zip_safe=False,
)
