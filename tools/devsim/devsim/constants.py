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

# A flat message must fit one session frame (16-bit length, cipher padding).
MAX_SESSION_MESSAGE = 65000

# Secure session login timings the program uses (the simulator only reports them).
CHALLENGE_TIMEOUT_S = 3.0

# --- Object model ---------------------------------------------------------
# The object protocol's field, command and error numbers live with the other
# protocol numbers in fields.py. Fixed by the protocol here:
NOTIFY_CREDIT = 1000         # objects a subscription may receive unacknowledged
# Our own choices (a program must not rely on them; tests may):
GETALL_PAGE = 100            # objects per get-all reply before a continuation
NOTIFY_BATCH = 100           # objects per notification
MAX_QUERY_ROWS = 10000       # bound on a query's result rows
MAX_ACTION_STEPS = 1000      # bound on an action's length in polls
MAX_OBJS_BYTES = 60000       # flat bytes of the elements of one message: it must fit one session frame
OVERSIZE_LEN = 60000         # string of an oversized element (alone it still fits a frame)

# Paths of the ready-made model (hop 40 is free in the simulator).
INTERFACES_PATH = (40, 1)
ADDRESSES_PATH = (40, 2)
BIG_PATH = (40, 3)
IDENTITY_PATH = (40, 4)
ACTION_PATH = (40, 5)
QUERY_PATH = (40, 6)
SETUP_PATH = (40, 7)
RULES_PATH = (40, 8)         # ordered table
PORTS_PATH = (40, 9)         # one table per interface id (the last hop)
COMMAND_PATH = (40, 10)      # a single command (devsim.command)

# --- Device services --------------------------------------------------------
# The fixed services the program calls without a description; the program's
# table is api/connection/deviceservices.h, and the two must agree.
LOGIN_PATH = (13, 4)
LOGIN_BOARD_INFO, LOGIN_CHALLENGE, LOGIN_ANSWER = 7, 4, 1
CAPS_PATH = (120,)
CAPS_GET = 5
FILE_PATH = (2, 2)
FILE_OPEN_WRITE, FILE_WRITE, FILE_OPEN_READ, FILE_READ, FILE_ABANDON, FILE_MAKE_FOLDER, FILE_OPEN_FETCH = 1, 2, 3, 4, 5, 6, 7
FILE_LIST_PATH = (72,)
TERMINAL_PATH = (76,)
TERMINAL_LOGIN, TERMINAL_CLOSE, TERMINAL_DATA, TERMINAL_WINDOW_SIZE = 0xa0065, 0xa0066, 0xa0067, 0xa0068
SAFE_MODE_PATH = (17,)
SAFE_MODE_UNDO, SAFE_MODE_REDO, SAFE_MODE_ENTER, SAFE_MODE_TAKEN, SAFE_MODE_RELEASE = 0x80001, 0x80002, 0x80003, 0x80004, 0x80005
CLOCK_PATH, IDENTITY_SERVICE_PATH, RESOURCE_PATH = (24, 0), (24, 1), (24, 2)
DEFAULT_CONFIG_PATH = (24, 8)
DEFAULT_CONFIG_KEEP, DEFAULT_CONFIG_REMOVE = 11, 12
SYSTEM_NOTE_PATH = (48, 5)
OMBRA_PATH, OMBRA_DISCOVERY_PATH, RELAY_PATH = (127, 2), (127, 4), (2,)
OMBRA_STATE, OMBRA_NEIGHBOURS, OMBRA_RELAY = 9, 5, 2001
DEVICE_INTERFACES_PATH = (20, 0)
PASSWORD_PATH = (41, 3)      # the password change (devsim.password)
