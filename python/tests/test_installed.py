"""The package as cmake --install lays it out, in a fresh prefix, with
nothing of the build tree in reach: it finds its extension's libraries and
the component libraries under the prefix."""

import os
import subprocess
import sys

import pytest


def test_the_installed_package_runs(tmp_path, examples):
    build = os.environ.get("HALVANE_BUILD_DIR")
    if not build:
        pytest.skip("no build tree given")
    prefix = tmp_path / "prefix"
    subprocess.run([os.environ["HALVANE_CMAKE"], "--install", build, "--prefix", str(prefix)],
                   check=True, stdout=subprocess.DEVNULL)
    site = prefix / os.environ["HALVANE_PYTHON_SITE"]
    script = (
        "import halvane\n"
        "print(halvane.__file__)\n"
        "r = halvane.solve(halvane.Component('libkinetics.so', 'StiffKinetics'), (0.0, 40.0),"
        " t_eval=[40.0], rtol=1e-4)\n"
        f"h = halvane.run({os.path.join(examples, 'decay/decay.toml')!r})\n"
        "print(r.success, h.y.shape)\n")
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("PYTHONPATH", "HALVANE_LIB_DIR", "LD_LIBRARY_PATH")}
    environment["PYTHONPATH"] = str(site)
    out = subprocess.run([sys.executable, "-c", script], env=environment, cwd=tmp_path,
                         check=True, capture_output=True, text=True).stdout.splitlines()
    assert out[0] == str(site / "halvane" / "__init__.py")
    assert out[-1] == "True (6, 7)"
