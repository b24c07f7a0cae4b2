"""The result of halvane.solve and halvane.run."""


class Result(dict):
    """A dict whose entries are also attributes, like SciPy's OdeResult:
    t, y (y[:, k] is the state at t[k]), stats (the solver's statistics by
    name), and the entries of the call that made it."""

    def __getattr__(self, name):
        try:
            return self[name]
        except KeyError:
            raise AttributeError(name) from None

    def __setattr__(self, name, value):
        self[name] = value

    def __dir__(self):
        return list(self.keys())

    def __repr__(self):
        if not self:
            return "Result()"
        width = max(len(k) for k in self) + 1
        return "\n".join(f"{k.rjust(width)}: {self[k]!r}" for k in sorted(self))
