"""The time of the last change on screen: a thread reads a window's pixels
from the X server every 20 ms and notes when they last differed from the
look before. The pixels come through shared memory (MIT-SHM) where the
server has it, else through the connection (XGetImage), both through ctypes:
no process a look. A look through the connection moves megabytes through
the server the program draws with, and at this pace slowed the program it
measured."""
import ctypes
import ctypes.util
import threading
import time
import zlib

PERIOD = 0.02
_ALL_PLANES = ctypes.c_ulong(-1).value
_Z_PIXMAP = 2
_IPC_PRIVATE = 0
_IPC_CREAT = 0o1000
_IPC_RMID = 0


class _XImage(ctypes.Structure):
    # Xlib's XImage up to the functions its destroy macro calls.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class _ShmInfo(ctypes.Structure):
    _fields_ = [("shmseg", ctypes.c_ulong), ("shmid", ctypes.c_int), ("shmaddr", ctypes.c_void_p),
                ("readOnly", ctypes.c_int)]


class ScreenWatch:
    """Watches one X window (by id), or the rectangle area (x0, y0, x1, y1)
    of it, on display from start() to stop(); last_change is the monotonic
    time of the last look that differed from the one before it (None while
    none has)."""

    def __init__(self, display, window, area=None):
        self.x11 = x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDefaultScreen.argtypes = [ctypes.c_void_p]
        x11.XDefaultVisual.restype = ctypes.c_void_p
        x11.XDefaultVisual.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XDefaultDepth.argtypes = [ctypes.c_void_p, ctypes.c_int]
        # A look at a window that went or moved off the screen is an X error,
        # whose default handler would end this process: it counts as no look.
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        x11.XSetErrorHandler(self._on_error)
        self.dpy = x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("no X display " + display)
        self.window = window
        self.area = area or (0, 0, window.width, window.height)
        self.last_change = None
        self.looks = 0
        self._stop = threading.Event()
        self._thread = None
        self.shm = None
        self._shared()

    def _shared(self):
        """The image and segment of shared-memory looks, when the server
        offers them."""
        try:
            xext = ctypes.CDLL("libXext.so.6")
            libc = ctypes.CDLL(ctypes.util.find_library("c"), use_errno=True)
        except OSError:
            return
        xext.XShmQueryExtension.argtypes = [ctypes.c_void_p]
        if not xext.XShmQueryExtension(self.dpy):
            return
        x0, y0, x1, y1 = self.area
        screen = self.x11.XDefaultScreen(self.dpy)
        xext.XShmCreateImage.restype = ctypes.POINTER(_XImage)
        xext.XShmCreateImage.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_uint, ctypes.c_int,
                                         ctypes.c_char_p, ctypes.POINTER(_ShmInfo), ctypes.c_uint, ctypes.c_uint]
        xext.XShmAttach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ShmInfo)]
        xext.XShmDetach.argtypes = [ctypes.c_void_p, ctypes.POINTER(_ShmInfo)]
        xext.XShmGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(_XImage), ctypes.c_int,
                                      ctypes.c_int, ctypes.c_ulong]
        libc.shmget.argtypes = [ctypes.c_int, ctypes.c_size_t, ctypes.c_int]
        libc.shmat.restype = ctypes.c_void_p
        libc.shmat.argtypes = [ctypes.c_int, ctypes.c_void_p, ctypes.c_int]
        libc.shmdt.argtypes = [ctypes.c_void_p]
        libc.shmctl.argtypes = [ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
        info = _ShmInfo()
        image = xext.XShmCreateImage(self.dpy, self.x11.XDefaultVisual(self.dpy, screen),
                                     self.x11.XDefaultDepth(self.dpy, screen), _Z_PIXMAP, None,
                                     ctypes.byref(info), x1 - x0, y1 - y0)
        if not image:
            return
        size = image.contents.bytes_per_line * image.contents.height
        info.shmid = libc.shmget(_IPC_PRIVATE, size, _IPC_CREAT | 0o600)
        if info.shmid < 0:
            image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))
            return
        info.shmaddr = libc.shmat(info.shmid, None, 0)
        image.contents.data = info.shmaddr
        info.readOnly = 0
        xext.XShmAttach(self.dpy, ctypes.byref(info))
        self.x11.XSync(self.dpy, 0)
        # Gone as soon as both ends let go of it.
        libc.shmctl(info.shmid, _IPC_RMID, None)
        self.shm = (xext, libc, info, image, size)

    def _look(self):
        x0, y0, x1, y1 = self.area
        if self.shm:
            xext, _, _, image, size = self.shm
            if not xext.XShmGetImage(self.dpy, self.window.id, image, x0, y0, _ALL_PLANES):
                return None
            return zlib.crc32((ctypes.c_char * size).from_address(image.contents.data))
        image = self.x11.XGetImage(self.dpy, self.window.id, x0, y0, x1 - x0, y1 - y0, _ALL_PLANES, _Z_PIXMAP)
        if not image:
            return None
        try:
            im = image.contents
            size = im.bytes_per_line * im.height
            return zlib.crc32((ctypes.c_char * size).from_address(im.data))
        finally:
            image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))

    def _run(self):
        before = self._look()
        while not self._stop.wait(PERIOD):
            now = self._look()
            self.looks += 1
            if now != before:
                self.last_change = time.monotonic()
                before = now

    def start(self):
        self._thread = threading.Thread(target=self._run, daemon=True)
        self._thread.start()
        return self

    def stop(self):
        self._stop.set()
        self._thread.join(5)
        if self.shm:
            xext, libc, info, image, _ = self.shm
            xext.XShmDetach(self.dpy, ctypes.byref(info))
            self.x11.XSync(self.dpy, 0)
            libc.shmdt(info.shmaddr)
            image.contents.data = None
            image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))
        self.x11.XCloseDisplay(self.dpy)
