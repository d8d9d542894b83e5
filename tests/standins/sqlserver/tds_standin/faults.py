"""Fault switches: set at start from flags, changed at run time through the control channel."""

import threading


class Faults:
    def __init__(self):
        self.lock_ = threading.Lock()
        self.refuse_encryption = False
        self.wrong_host_cert = False
        self.refuse_login = False
        self.hang = False
        self.slow_ms = 0
        self.drop_statements = 0
        self.refuse_inserts = 0
        # Statements now held back by slow-ms, so a test can act while one is being answered.
        self.slowed = 0

    SWITCHES = ("refuse-encryption", "wrong-host-cert", "refuse-login", "hang")
    NUMBERS = ("slow-ms", "drop-statements", "refuse-inserts")

    def set(self, name, value):
        """Set one switch from its text form; raises ValueError for an unknown name or value."""
        attribute = name.replace("-", "_")
        with self.lock_:
            if name in self.SWITCHES:
                if value not in ("on", "off"):
                    raise ValueError(f"{name} takes on or off")
                setattr(self, attribute, value == "on")
            elif name in self.NUMBERS:
                number = int(value)
                if number < 0:
                    raise ValueError(f"{name} takes a whole number of at least 0")
                setattr(self, attribute, number)
            else:
                raise ValueError(f"unknown switch {name}")

    def reset(self):
        with self.lock_:
            self.refuse_encryption = self.wrong_host_cert = self.refuse_login = self.hang = False
            self.slow_ms = self.drop_statements = self.refuse_inserts = 0

    def take_drop(self):
        """True when this statement's connection is to be dropped (counts the switch down)."""
        with self.lock_:
            if self.drop_statements > 0:
                self.drop_statements -= 1
                return True
            return False

    def take_refused_insert(self):
        """True when this INSERT is to fail as refused by the server (counts the switch down)."""
        with self.lock_:
            if self.refuse_inserts > 0:
                self.refuse_inserts -= 1
                return True
            return False

    def hold(self, change):
        with self.lock_:
            self.slowed += change

    def describe(self):
        with self.lock_:
            return " ".join(f"{n}={'on' if getattr(self, n.replace('-', '_')) else 'off'}" for n in self.SWITCHES) + \
                " " + " ".join(f"{n}={getattr(self, n.replace('-', '_'))}" for n in self.NUMBERS) + \
                f" slowed={self.slowed}"
