"""What the tests are given by CTest: the host program and the examples."""

import os

import pytest


@pytest.fixture(scope="session")
def host():
    return os.environ["HALVANE_HOST"]


@pytest.fixture(scope="session")
def examples():
    return os.environ["HALVANE_EXAMPLES"]
