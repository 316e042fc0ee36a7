"""The time of the last change on screen: a thread reads a window's pixels
from the X server every 20 ms (XGetImage through ctypes: no process a look,
which at this pace would load the machine it measures) and notes when they
last differed from the look before."""
import ctypes
import threading
import time
import zlib

PERIOD = 0.02
_ALL_PLANES = ctypes.c_ulong(-1).value
_Z_PIXMAP = 2


class _XImage(ctypes.Structure):
    # Xlib's XImage up to the functions its destroy macro calls.
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


class ScreenWatch:
    """Watches one X window (by id), or the rectangle area (x0, y0, x1, y1)
    of it, on display from start() to stop(); last_change is the monotonic
    time of the last look that differed from the one before it (None while
    none has)."""

    def __init__(self, display, window, area=None):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XGetImage.restype = ctypes.POINTER(_XImage)
        self.x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                       ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        # A look at a window that went or moved off the screen is an X error,
        # whose default handler would end this process: it counts as no look.
        self._on_error = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)
        self.x11.XSetErrorHandler(self._on_error)
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError("no X display " + display)
        self.window = window
        self.area = area or (0, 0, window.width, window.height)
        self.last_change = None
        self.looks = 0
        self._stop = threading.Event()
        self._thread = None

    def _look(self):
        x0, y0, x1, y1 = self.area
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
        self.x11.XCloseDisplay(self.dpy)
