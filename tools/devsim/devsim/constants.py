"""Values the simulator shares with the program. Keep them in this one place."""

DEFAULT_PORT = 8291          # TCP device link
MAC_PORT = 20561             # MAC-address link (UDP)
DEFAULT_HOST = "127.0.0.1"

# Test default account; real users come from the command line.
DEFAULT_USER = "admin"
DEFAULT_PASSWORD = ""

# Legacy channel group: 1984-bit modulus, the largest safe prime below
# 2^1984 (2^1984 - 813473), generator 5. Placeholder shared with the program.
LEGACY_MODULUS_BITS = 1984
LEGACY_MODULUS = (1 << 1984) - 813473
LEGACY_GENERATOR = 5
LEGACY_VALUE_LEN = 248       # public values and the shared secret, big-endian
LEGACY_DROP = 3072           # keystream steps dropped after keying

# Secure session login timings the program uses (the simulator only reports them).
CHALLENGE_TIMEOUT_S = 3.0
