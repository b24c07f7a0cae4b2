"""Where the component libraries (libhalvane.so, the examples) are found: a
lib/ folder inside the package (a pip install), then where the build or the
install put them; a library named with a slash is taken as given."""

import os

from . import _where


def library_dirs():
    here = os.path.dirname(os.path.abspath(__file__))
    inside = os.path.join(here, "lib")
    dirs = [inside] if os.path.isdir(inside) else []
    return dirs + [d for d in _where.LIBRARY_DIRS if d not in dirs]
