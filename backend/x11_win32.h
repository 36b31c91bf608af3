// SPDX-License-Identifier: MIT
/* The Xlib subset that the portable code uses, for Windows.
 *
 * On Windows the program supplies these calls itself (backend/x11_win32/, over
 * USER32 and GDI32). Names, records and constant values are Xlib's, so the
 * same source builds against the system Xlib elsewhere. On this platform
 * `long` is 32 bits: XIDs, atoms, keysyms, masks and pixels are 32-bit
 * unsigned values and XEvent is 96 bytes. Pixels are 0x00RRGGBB (TrueColor).
 *
 * This header deliberately does not include <windows.h>, so that the
 * portable code does not see its macros.
 */
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

/* ---- basic types ------------------------------------------------------ */

typedef unsigned long XID;
typedef unsigned long Mask;
typedef unsigned long Atom;
typedef unsigned long VisualID;
typedef unsigned long Time;
typedef unsigned long KeySym;
// An 8-bit type, while XKeyEvent carries its keycode in an unsigned int; assigning that field to a
// KeyCode narrows it.
typedef unsigned char KeyCode;
typedef XID Window;
typedef XID Drawable;
typedef XID Font;
typedef XID Pixmap;
typedef XID Cursor;
typedef XID Colormap;
typedef XID GContext;
typedef int Bool;
// A call that returns Status reports success as nonzero in Xlib. Success below is 0 and is an
// error code, so comparing a Status with Success reverses the test.
typedef int Status;
typedef char* XPointer;

// Plain macros, like None and Success below: they replace these words in whatever is included or
// written after this header, so a later header with an enumerator named None or True will not
// compile.
#define True 1
#define False 0
#define None 0L
#define Success 0
#define CurrentTime 0L
#define NoSymbol 0L
#define AllPlanes ((unsigned long)~0L)

typedef struct _XDisplay Display; /* opaque; defined by the backend */
// GC is already a pointer type, unlike Display, so calls take `GC gc` but `Display* display`.
typedef struct _XGC* GC;          /* opaque; defined by the backend */
typedef struct _XScreen Screen;   /* never defined: there is one screen, 0 */

/* The only visual. It is embedded first in the display record, so a Display
 * pointer is also a pointer to its Visual. */
typedef struct {
    VisualID visualid;
#if defined(__cplusplus)
    // `class` is a C++ keyword, so C++ sees the field under another name. Type and position are
    // the same in both branches, which keeps the layout identical for C and C++ callers; change
    // both together.
    int c_class;
#else
    int class;
#endif
    // With pixels laid out as 0x00RRGGBB, red sits in bits 16 to 23, green in 8 to 15 and blue in
    // 0 to 7. A pixel of 0x00336699 therefore splits into 0x33, 0x66 and 0x99.
    unsigned long red_mask;
    unsigned long green_mask;
    unsigned long blue_mask;
    int bits_per_rgb;
    int map_entries;
} Visual;

/* Visual classes */
#define StaticGray 0
#define GrayScale 1
#define StaticColor 2
#define PseudoColor 3
#define TrueColor 4
#define DirectColor 5

/* ---- geometry records ------------------------------------------------- */

typedef struct {
    // Coordinates are 16-bit signed, while the single-shape calls take int. A value outside
    // -32768..32767 wraps when stored here: 40000 becomes -25536, so clip large coordinates before
    // filling the array.
    short x, y;
} XPoint;

typedef struct {
    short x, y;
    // Unsigned: a computed width of -1 is stored as 65535, not as an empty rectangle. Check for
    // negative sizes before assigning.
    unsigned short width, height;
} XRectangle;

// Tells how a point array is read. With points (10,10) and (5,0), Origin puts the second point at
// (5,0), while Previous adds it to the one before and puts it at (15,10).
#define CoordModeOrigin 0
#define CoordModePrevious 1

/* polygon shapes */
#define Complex 0
// The shape is a promise from the caller about the polygon's outline. Complex allows edges that
// cross and is the choice that holds for every outline; Convex for a path that is not convex gives
// undefined results in X.
#define Nonconvex 1
#define Convex 2

/* clip rectangle ordering */
#define Unsorted 0
// Likewise a promise about the order of the rectangles passed to XSetClipRectangles; Unsorted is
// the one that claims nothing.
#define YSorted 1
#define YXSorted 2
#define YXBanded 3

/* ---- windows ---------------------------------------------------------- */

typedef struct {
    int x, y;
    int width, height;
    int border_width;
    int depth;
    Visual* visual;
    Window root;
#if defined(__cplusplus)
    // As in Visual, the two names stand for one field at one position.
    int c_class;
#else
    int class;
#endif
    int bit_gravity;
    int win_gravity;
    int backing_store;
    unsigned long backing_planes;
    unsigned long backing_pixel;
    Bool save_under;
    Colormap colormap;
    Bool map_installed;
    int map_state;
    // The mask fields here are signed long, as is the event_mask argument of XSelectInput, not the
    // unsigned Mask type.
    long all_event_masks;
    long your_event_mask;
    long do_not_propagate_mask;
    Bool override_redirect;
    // Screen has no definition, so this pointer can be held or compared but not dereferenced.
    Screen* screen;
} XWindowAttributes;

#define IsUnmapped 0
// In X, a window that is itself mapped but has an unmapped ancestor. Test for IsViewable, not for
// "not IsUnmapped", to learn whether it can be seen.
#define IsUnviewable 1
#define IsViewable 2

typedef struct {
    // Bits from the P* and US* constants below that say which of the other fields count. A field
    // set without its bit is ignored under Xlib's rules: filling min_width needs PMinSize as well.
    long flags;
    int x, y;
    int width, height;
    int min_width, min_height;
    int max_width, max_height;
    int width_inc, height_inc;
    struct {
        // An aspect limit is the ratio x/y kept as two integers: 16 and 9 stand for 16:9.
        int x;
        int y;
    } min_aspect, max_aspect;
    int base_width, base_height;
    int win_gravity;
} XSizeHints;

// US bits mark a position or size that the user asked for, P bits one that the program chose. Both
// kinds refer to the same x, y, width and height fields.
#define USPosition (1L << 0)
#define USSize (1L << 1)
#define PPosition (1L << 2)
#define PSize (1L << 3)
#define PMinSize (1L << 4)
#define PMaxSize (1L << 5)
#define PResizeInc (1L << 6)
#define PAspect (1L << 7)
#define PBaseSize (1L << 8)
#define PWinGravity (1L << 9)

typedef struct {
    char* res_name;
    char* res_class;
} XClassHint;

typedef struct {
    // Works as in XSizeHints: `input` counts only with InputHint and `initial_state` only with
    // StateHint.
    long flags;
    Bool input;
    int initial_state;
    Pixmap icon_pixmap;
    Window icon_window;
    int icon_x, icon_y;
    Pixmap icon_mask;
    XID window_group;
} XWMHints;

#define InputHint (1L << 0)
#define StateHint (1L << 1)
#define NormalState 1

enum { PropModeReplace = 0, PropModePrepend = 1, PropModeAppend = 2 };

/* ---- graphics contexts ------------------------------------------------ */

typedef struct {
    // Only the fields whose GC* bit is in the valuemask are meant to be read, so a caller may
    // leave the rest uninitialised. Setting a field and forgetting its bit changes nothing.
    int function;
    unsigned long plane_mask;
    unsigned long foreground;
    unsigned long background;
    int line_width;
    int line_style;
    int cap_style;
    int join_style;
    int fill_style;
    int fill_rule;
    int arc_mode;
    Pixmap tile;
    Pixmap stipple;
    int ts_x_origin;
    int ts_y_origin;
    Font font;
    int subwindow_mode;
    Bool graphics_exposures;
    int clip_x_origin;
    int clip_y_origin;
    Pixmap clip_mask;
    int dash_offset;
    // One char, not a list: in X a value of 4 here means the pattern 4 on, 4 off. Longer patterns
    // go through XSetDashes.
    char dashes;
} XGCValues;

/* raster operations */
#define GXclear 0x0
// The value of each operation is its own truth table. Bit 0 is the result for source 1 and
// destination 1, bit 1 for 1 and 0, bit 2 for 0 and 1, bit 3 for 0 and 0. GXxor is 0x6, bits 1 and
// 2, so it gives 1 exactly where the two differ.
#define GXand 0x1
#define GXandReverse 0x2
#define GXcopy 0x3
#define GXandInverted 0x4
#define GXnoop 0x5
// Drawing the same shape twice with this operation restores the destination, since (d xor s) xor s
// is d.
#define GXxor 0x6
#define GXor 0x7
#define GXnor 0x8
#define GXequiv 0x9
#define GXinvert 0xa
#define GXorReverse 0xb
#define GXcopyInverted 0xc
#define GXorInverted 0xd
#define GXnand 0xe
#define GXset 0xf

#define LineSolid 0
// LineOnOffDash leaves the gaps between dashes untouched; LineDoubleDash draws them too, using the
// background colour.
#define LineOnOffDash 1
#define LineDoubleDash 2

#define CapNotLast 0
#define CapButt 1
#define CapRound 2
#define CapProjecting 3

#define JoinMiter 0
#define JoinRound 1
#define JoinBevel 2

#define FillSolid 0
#define FillTiled 1
#define FillStippled 2
#define FillOpaqueStippled 3

// The two rules differ where an outline overlaps itself. The centre of a five-pointed star drawn
// in one stroke is wound twice: an even count leaves a hole under EvenOddRule, while WindingRule
// fills it because the count is not zero.
#define EvenOddRule 0
#define WindingRule 1

// Applies to filled arcs: ArcChord closes the arc with a straight line between its ends,
// ArcPieSlice with two lines to the centre.
#define ArcChord 0
#define ArcPieSlice 1

#define ClipByChildren 0
#define IncludeInferiors 1

/* XChangeGC / XCreateGC value mask bits */
#define GCFunction (1L << 0)
#define GCPlaneMask (1L << 1)
// Bits are combined with |: GCForeground | GCLineWidth is 0x4 + 0x10 = 0x14, and then just those
// two fields of XGCValues are used.
#define GCForeground (1L << 2)
#define GCBackground (1L << 3)
#define GCLineWidth (1L << 4)
#define GCLineStyle (1L << 5)
#define GCCapStyle (1L << 6)
#define GCJoinStyle (1L << 7)
#define GCFillStyle (1L << 8)
#define GCFillRule (1L << 9)
#define GCTile (1L << 10)
#define GCStipple (1L << 11)
#define GCTileStipXOrigin (1L << 12)
#define GCTileStipYOrigin (1L << 13)
#define GCFont (1L << 14)
#define GCSubwindowMode (1L << 15)
#define GCGraphicsExposures (1L << 16)
#define GCClipXOrigin (1L << 17)
#define GCClipYOrigin (1L << 18)
#define GCClipMask (1L << 19)
#define GCDashOffset (1L << 20)
#define GCDashList (1L << 21)
// The one bit out of step with the record: arc_mode is the eleventh field of XGCValues, yet its
// bit is 22. The other bits follow the field order, so do not work out a bit from a field's
// position.
#define GCArcMode (1L << 22)

/* ---- images ----------------------------------------------------------- */

/* The six function pointers are always null here: the image calls are
 * plain functions. */
typedef struct _XImage {
    int width, height;
    int xoffset;
    int format;
    // Pixel storage that the image points to. In Xlib, XCreateImage neither allocates nor copies
    // it, and XDestroyImage releases it with the image, so it should come from malloc or be set to
    // null before the image is destroyed.
    char* data;
    int byte_order;
    int bitmap_unit;
    int bitmap_bit_order;
    int bitmap_pad;
    int depth;
    // Distance in bytes from one row to the next, including padding. Row y begins at data + y *
    // bytes_per_line; width times the pixel size is not a substitute, as 10 pixels of 24 bits take
    // 30 bytes but fill 32 when rows are padded to 32 bits.
    int bytes_per_line;
    int bits_per_pixel;
    unsigned long red_mask;
    unsigned long green_mask;
    unsigned long blue_mask;
    XPointer obdata;
    // Code that goes through these pointers, such as image->f.get_pixel(...), would call null. Use
    // XGetPixel, XPutPixel and XDestroyImage instead.
    struct funcs {
        struct _XImage* (*create_image)(struct _XDisplay*, Visual*, unsigned int, int, int, char*,
                                        unsigned int, unsigned int, int, int);
        int (*destroy_image)(struct _XImage*);
        unsigned long (*get_pixel)(struct _XImage*, int, int);
        int (*put_pixel)(struct _XImage*, int, int, unsigned long);
        struct _XImage* (*sub_image)(struct _XImage*, int, int, unsigned int, unsigned int);
        int (*add_pixel)(struct _XImage*, long);
    } f;
} XImage;

#define XYBitmap 0
#define XYPixmap 1
// ZPixmap stores each pixel's bits together; the XY formats store the image as separate bit
// planes.
#define ZPixmap 2

#define LSBFirst 0
#define MSBFirst 1

/* ---- fonts ------------------------------------------------------------ */

typedef struct {
    // Bearings are measured from the pen position and bound the ink, while `width` is how far the
    // pen moves. With lbearing -1, rbearing 7 and width 6, the ink is 8 pixels wide and overlaps
    // its neighbours, so size a repaint area by the bearings and place the next character by the
    // width.
    int lbearing;
    int rbearing;
    int width;
    int ascent;
    int descent;
    int attributes;
} XCharStruct;

typedef struct {
    Atom name;
    unsigned long card32;
} XFontProp;

typedef struct {
    Font fid;
    unsigned direction;
    unsigned min_char_or_byte2;
    unsigned max_char_or_byte2;
    unsigned min_byte1;
    unsigned max_byte1;
    Bool all_chars_exist;
    unsigned default_char;
    int n_properties;
    XFontProp* properties;
    XCharStruct min_bounds;
    XCharStruct max_bounds;
    // For a single-byte font the entry for character c is per_char[c - min_char_or_byte2]: with a
    // minimum of 32, 'A' (65) is entry 33. Check c against both limits first. In Xlib a null
    // pointer means that every character has the metrics in min_bounds.
    XCharStruct* per_char;
    // Font-wide values: ascent + descent is the normal line spacing, and the top of a line lies
    // ascent pixels above its baseline.
    int ascent;
    int descent;
} XFontStruct;

/* ---- colours ---------------------------------------------------------- */

typedef struct {
    unsigned long pixel;
    // Channels are 16-bit although a pixel has 8 bits for each. Scale up with v * 257, which takes
    // 0xff to 0xffff; a shift by 8 would stop at 0xff00. Scale down with >> 8, so 0x8000 becomes
    // 0x80.
    unsigned short red, green, blue;
    char flags;
    char pad;
} XColor;

#define DoRed (1 << 0)
#define DoGreen (1 << 1)
#define DoBlue (1 << 2)

/* ---- events ----------------------------------------------------------- */

/* event types */
#define KeyPress 2
// Numbering starts at 2 because the X protocol uses 0 and 1 for errors and replies.
#define KeyRelease 3
#define ButtonPress 4
#define ButtonRelease 5
#define MotionNotify 6
#define EnterNotify 7
#define LeaveNotify 8
#define FocusIn 9
#define FocusOut 10
#define KeymapNotify 11
#define Expose 12
#define GraphicsExpose 13
#define NoExpose 14
#define VisibilityNotify 15
#define CreateNotify 16
#define DestroyNotify 17
#define UnmapNotify 18
#define MapNotify 19
#define MapRequest 20
#define ReparentNotify 21
#define ConfigureNotify 22
#define ConfigureRequest 23
#define GravityNotify 24
#define ResizeRequest 25
#define CirculateNotify 26
#define CirculateRequest 27
#define PropertyNotify 28
#define SelectionClear 29
#define SelectionRequest 30
#define SelectionNotify 31
#define ColormapNotify 32
#define ClientMessage 33
#define MappingNotify 34
#define GenericEvent 35
// One more than the highest core type, so an array indexed by event type needs LASTEvent entries.
#define LASTEvent 36

/* event masks */
#define NoEventMask 0L
// Mask bits do not line up with the event type numbers: KeyPress is type 2 but bit 0, and Expose
// is type 12 but bit 15. A mask cannot be made by shifting 1 by the type.
#define KeyPressMask (1L << 0)
#define KeyReleaseMask (1L << 1)
#define ButtonPressMask (1L << 2)
#define ButtonReleaseMask (1L << 3)
#define EnterWindowMask (1L << 4)
#define LeaveWindowMask (1L << 5)
#define PointerMotionMask (1L << 6)
#define PointerMotionHintMask (1L << 7)
// Button1MotionMask to Button5MotionMask have the same values as Button1Mask to Button5Mask below.
// These select events; the others are tested in an event's `state`. Mixing them up compiles and
// goes unnoticed.
#define Button1MotionMask (1L << 8)
#define Button2MotionMask (1L << 9)
#define Button3MotionMask (1L << 10)
#define Button4MotionMask (1L << 11)
#define Button5MotionMask (1L << 12)
#define ButtonMotionMask (1L << 13)
#define KeymapStateMask (1L << 14)
#define ExposureMask (1L << 15)
#define VisibilityChangeMask (1L << 16)
#define StructureNotifyMask (1L << 17)
#define ResizeRedirectMask (1L << 18)
#define SubstructureNotifyMask (1L << 19)
#define SubstructureRedirectMask (1L << 20)
#define FocusChangeMask (1L << 21)
#define PropertyChangeMask (1L << 22)
#define ColormapChangeMask (1L << 23)
#define OwnerGrabButtonMask (1L << 24)

/* key and button state bits */
#define ShiftMask (1 << 0)
// In X, `state` holds the modifiers and buttons as they were just before the event. The press of
// Shift itself lacks ShiftMask, and the release of button 1 still has Button1Mask.
#define LockMask (1 << 1)
/* An enumerator, not a macro: <windows.h> has a struct member of this name,
 * and the portable code may include it after this header. */
enum { ControlMask = (1 << 2) };
#define Mod1Mask (1 << 3)
#define Mod2Mask (1 << 4)
#define Mod3Mask (1 << 5)
#define Mod4Mask (1 << 6)
#define Mod5Mask (1 << 7)
// For button n from 1 to 5 the state bit is 1 << (n + 7): button 1 gives 1 << 8, button 5 gives 1
// << 12.
#define Button1Mask (1 << 8)
#define Button2Mask (1 << 9)
#define Button3Mask (1 << 10)
#define Button4Mask (1 << 11)
#define Button5Mask (1 << 12)

#define Button1 1
#define Button2 2
#define Button3 3
// By X convention buttons 4 and 5 are the wheel turning up and down, so a handler that treats
// every ButtonPress as a click also reacts to scrolling.
#define Button4 4
#define Button5 5

typedef struct {
    // The event records below begin with the same five types in this order, which is what lets
    // code read `type` or xany.window before it knows which record the union holds. Keep this
    // prefix when changing a record.
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
} XAnyEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Window root;
    Window subwindow;
    // Time is 32 bits; counted in milliseconds it wraps after about 49.7 days. Compare two times
    // by unsigned subtraction, later - earlier, which stays right across the wrap, and not with <.
    Time time;
    // x and y are relative to `window`, x_root and y_root to the root window. Use the root pair
    // while a drag moves the window, since the relative pair shifts with it.
    int x, y;
    int x_root, y_root;
    unsigned int state;
    unsigned int keycode;
    Bool same_screen;
} XKeyEvent;
typedef XKeyEvent XKeyPressedEvent;
typedef XKeyEvent XKeyReleasedEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    unsigned int button;
    Bool same_screen;
} XButtonEvent;
typedef XButtonEvent XButtonPressedEvent;
typedef XButtonEvent XButtonReleasedEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Window root;
    Window subwindow;
    Time time;
    int x, y;
    int x_root, y_root;
    unsigned int state;
    // A char here, where the key and button records have an unsigned int. The fields up to `state`
    // match those records, but this one has to be read through xmotion.
    char is_hint;
    Bool same_screen;
} XMotionEvent;
typedef XMotionEvent XPointerMovedEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    int x, y;
    int width, height;
    // How many more Expose events follow in the same batch. Code that repaints the whole window
    // can wait for 0; code that repaints only the given rectangle must handle each one.
    int count;
} XExposeEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    // Fifth in the record, so this is the field that xany.window reads. `window` is the one whose
    // geometry changed; the two differ when the event was selected on the parent.
    Window event;
    Window window;
    int x, y;
    int width, height;
    int border_width;
    Window above;
    Bool override_redirect;
} XConfigureEvent;

typedef struct {
    int type;
    unsigned long serial;
    Bool send_event;
    Display* display;
    Window window;
    Atom message_type;
    // 8, 16 or 32, and picks the union member: b, s or l. The three are the same 20 bytes here (20
    // x 1, 10 x 2, 5 x 4). Where long is 64 bits, l takes 40 bytes, so do not overlay l with b in
    // portable code.
    int format;
    union {
        char b[20];
        short s[10];
        long l[5];
    } data;
} XClientMessageEvent;

/* Only the events above are ever produced; the union keeps Xlib's size of
 * 24 longs (96 bytes here). */
typedef union _XEvent {
    int type;
    XAnyEvent xany;
    XKeyEvent xkey;
    XButtonEvent xbutton;
    XMotionEvent xmotion;
    XExposeEvent xexpose;
    XConfigureEvent xconfigure;
    XClientMessageEvent xclient;
    // Sets the size of the union: 24 longs of 4 bytes are 96. A record added to the union has to
    // fit within it or XEvent grows.
    long pad[24];
} XEvent;

typedef struct {
    XPointer compose_ptr;
    int chars_matched;
} XComposeStatus;

/* ---- key symbols ------------------------------------------------------ */

#define XK_BackSpace 0xff08
// Several of these carry the matching ASCII control code in the low seven bits: XK_Return & 0x7f
// is 0x0d, XK_Escape & 0x7f is 0x1b and XK_Delete & 0x7f is 0x7f.
#define XK_Tab 0xff09
#define XK_Linefeed 0xff0a
#define XK_Clear 0xff0b
#define XK_Return 0xff0d
#define XK_Pause 0xff13
#define XK_Scroll_Lock 0xff14
#define XK_Escape 0xff1b
#define XK_Delete 0xffff
// Many X keymaps report Shift+Tab as this keysym rather than as XK_Tab with ShiftMask, so portable
// code checks for both.
#define XK_ISO_Left_Tab 0xfe20

#define XK_Home 0xff50
#define XK_Left 0xff51
#define XK_Up 0xff52
#define XK_Right 0xff53
#define XK_Down 0xff54
#define XK_Prior 0xff55
// Same value as XK_Prior, as XK_Page_Down is to XK_Next. Using both names as cases of one switch
// is a duplicate-label error.
#define XK_Page_Up 0xff55
#define XK_Next 0xff56
#define XK_Page_Down 0xff56
#define XK_End 0xff57
#define XK_Begin 0xff58
#define XK_Insert 0xff63
#define XK_Menu 0xff67
#define XK_Num_Lock 0xff7f

// Keypad keys have keysyms of their own, so a test for XK_Return or XK_Home does not match
// XK_KP_Enter or XK_KP_Home.
#define XK_KP_Enter 0xff8d
#define XK_KP_Home 0xff95
#define XK_KP_Left 0xff96
#define XK_KP_Up 0xff97
#define XK_KP_Right 0xff98
#define XK_KP_Down 0xff99
#define XK_KP_Prior 0xff9a
#define XK_KP_Page_Up 0xff9a
#define XK_KP_Next 0xff9b
#define XK_KP_Page_Down 0xff9b
#define XK_KP_End 0xff9c
#define XK_KP_Begin 0xff9d
#define XK_KP_Insert 0xff9e
#define XK_KP_Delete 0xff9f
#define XK_KP_Multiply 0xffaa
#define XK_KP_Add 0xffab
#define XK_KP_Separator 0xffac
#define XK_KP_Subtract 0xffad
#define XK_KP_Decimal 0xffae
#define XK_KP_Divide 0xffaf
// The digits are consecutive, so the value is keysym - XK_KP_0. The low seven bits are also the
// ASCII character: 0xffb5 & 0x7f is 0x35, '5'.
#define XK_KP_0 0xffb0
#define XK_KP_1 0xffb1
#define XK_KP_2 0xffb2
#define XK_KP_3 0xffb3
#define XK_KP_4 0xffb4
#define XK_KP_5 0xffb5
#define XK_KP_6 0xffb6
#define XK_KP_7 0xffb7
#define XK_KP_8 0xffb8
#define XK_KP_9 0xffb9

// Consecutive up to XK_F24: key n is XK_F1 + n - 1, so F12 is 0xffbe + 11 = 0xffc9.
#define XK_F1 0xffbe
#define XK_F2 0xffbf
#define XK_F3 0xffc0
#define XK_F4 0xffc1
#define XK_F5 0xffc2
#define XK_F6 0xffc3
#define XK_F7 0xffc4
#define XK_F8 0xffc5
#define XK_F9 0xffc6
#define XK_F10 0xffc7
#define XK_F11 0xffc8
#define XK_F12 0xffc9
#define XK_F13 0xffca
#define XK_F14 0xffcb
#define XK_F15 0xffcc
#define XK_F16 0xffcd
#define XK_F17 0xffce
#define XK_F18 0xffcf
#define XK_F19 0xffd0
#define XK_F20 0xffd1
#define XK_F21 0xffd2
#define XK_F22 0xffd3
#define XK_F23 0xffd4
#define XK_F24 0xffd5

#define XK_Shift_L 0xffe1
#define XK_Shift_R 0xffe2
#define XK_Control_L 0xffe3
#define XK_Control_R 0xffe4
#define XK_Caps_Lock 0xffe5
#define XK_Alt_L 0xffe9
#define XK_Alt_R 0xffea

/* printable ASCII: the keysym is the character code */
#define XK_space 0x0020
#define XK_exclam 0x0021
#define XK_quotedbl 0x0022
#define XK_numbersign 0x0023
#define XK_dollar 0x0024
#define XK_percent 0x0025
#define XK_ampersand 0x0026
#define XK_apostrophe 0x0027
#define XK_parenleft 0x0028
#define XK_parenright 0x0029
#define XK_asterisk 0x002a
#define XK_plus 0x002b
#define XK_comma 0x002c
#define XK_minus 0x002d
#define XK_period 0x002e
#define XK_slash 0x002f
#define XK_0 0x0030
#define XK_1 0x0031
#define XK_2 0x0032
#define XK_3 0x0033
#define XK_4 0x0034
#define XK_5 0x0035
#define XK_6 0x0036
#define XK_7 0x0037
#define XK_8 0x0038
#define XK_9 0x0039
#define XK_colon 0x003a
#define XK_semicolon 0x003b
#define XK_less 0x003c
#define XK_equal 0x003d
#define XK_greater 0x003e
#define XK_question 0x003f
#define XK_at 0x0040
// Upper and lower case are separate keysyms 0x20 apart (XK_A 0x41, XK_a 0x61). A shortcut meant to
// ignore Shift and Caps Lock has to accept both.
#define XK_A 0x0041
#define XK_B 0x0042
#define XK_C 0x0043
#define XK_D 0x0044
#define XK_E 0x0045
#define XK_F 0x0046
#define XK_G 0x0047
#define XK_H 0x0048
#define XK_I 0x0049
#define XK_J 0x004a
#define XK_K 0x004b
#define XK_L 0x004c
#define XK_M 0x004d
#define XK_N 0x004e
#define XK_O 0x004f
#define XK_P 0x0050
#define XK_Q 0x0051
#define XK_R 0x0052
#define XK_S 0x0053
#define XK_T 0x0054
#define XK_U 0x0055
#define XK_V 0x0056
#define XK_W 0x0057
#define XK_X 0x0058
#define XK_Y 0x0059
#define XK_Z 0x005a
#define XK_bracketleft 0x005b
#define XK_backslash 0x005c
#define XK_bracketright 0x005d
#define XK_asciicircum 0x005e
#define XK_underscore 0x005f
#define XK_grave 0x0060
#define XK_a 0x0061
#define XK_b 0x0062
#define XK_c 0x0063
#define XK_d 0x0064
#define XK_e 0x0065
#define XK_f 0x0066
#define XK_g 0x0067
#define XK_h 0x0068
#define XK_i 0x0069
#define XK_j 0x006a
#define XK_k 0x006b
#define XK_l 0x006c
#define XK_m 0x006d
#define XK_n 0x006e
#define XK_o 0x006f
#define XK_p 0x0070
#define XK_q 0x0071
#define XK_r 0x0072
#define XK_s 0x0073
#define XK_t 0x0074
#define XK_u 0x0075
#define XK_v 0x0076
#define XK_w 0x0077
#define XK_x 0x0078
#define XK_y 0x0079
#define XK_z 0x007a
#define XK_braceleft 0x007b
#define XK_bar 0x007c
#define XK_braceright 0x007d
#define XK_asciitilde 0x007e

/* ==== calls ============================================================ */

/* -- display, screen and windows -- */
Display* XOpenDisplay(const char* display_name);
int XCloseDisplay(Display* display);
// Xlib wants this before its other calls when several threads use a display, so it belongs ahead
// of XOpenDisplay.
Status XInitThreads(void);
void XLockDisplay(Display* display);
void XUnlockDisplay(Display* display);
int XFlush(Display* display);
// A true `discard` throws away the events still in the queue, including input and expose events;
// pass False unless losing them is intended.
int XSync(Display* display, Bool discard);
unsigned long XNextRequest(Display* display);
Bool XQueryExtension(Display* display, const char* name, int* major_opcode, int* first_event,
                     int* first_error);
// Releases memory that the library handed out, such as the string from XGetAtomName; do not pass
// such memory to free().
int XFree(void* data);

/* Xlib's screen macros, as functions (the screen argument is ignored). */
int MTXDefaultScreen(Display* display);
Window MTXRootWindow(Display* display, int screen);
unsigned long MTXBlackPixel(Display* display, int screen);
unsigned long MTXWhitePixel(Display* display, int screen);
int MTXDefaultDepth(Display* display, int screen);
Visual* MTXDefaultVisual(Display* display, int screen);
// In Xlib this context is shared by the whole program: changes to it show up in other drawing
// code, and it must not be given to XFreeGC.
GC MTXDefaultGC(Display* display, int screen);
Colormap MTXDefaultColormap(Display* display, int screen);
int MTXDisplayWidth(Display* display, int screen);
int MTXDisplayHeight(Display* display, int screen);

Window XCreateSimpleWindow(Display* display, Window parent, int x, int y, unsigned int width,
                           unsigned int height, unsigned int border_width, unsigned long border,
                           unsigned long background);
int XMapWindow(Display* display, Window w);
int XUnmapWindow(Display* display, Window w);
int XDestroyWindow(Display* display, Window w);
int XRaiseWindow(Display* display, Window w);
int XStoreName(Display* display, Window w, const char* window_name);
// Replaces the window's earlier mask rather than adding to it. To add an event, pass the old bits
// as well.
int XSelectInput(Display* display, Window w, long event_mask);
Status XSetWMProtocols(Display* display, Window w, Atom* protocols, int count);
void XSetWMNormalHints(Display* display, Window w, XSizeHints* hints);
// The class hint and most properties are for X window managers and have no
// Windows counterpart (the window class stays MothXWin32): accepted and
// dropped. _NET_WM_NAME (UTF8_STRING) sets the window text, _NET_WM_ICON
// (format 32, width, height, ARGB pixels, ...) the small and big icons.
int XSetClassHint(Display* display, Window w, XClassHint* class_hints);
// `nelements` counts items of `format` bits, not bytes, and format 32 data is passed as an array
// of long. A 16 x 16 icon is 2 + 256 = 258 elements, or 1032 bytes here; an array of 32-bit ints
// would be misread where long is 64 bits.
int XChangeProperty(Display* display, Window w, Atom property, Atom type, int format, int mode,
                    const unsigned char* data, int nelements);
// A shown window takes input and starts normal on Windows: accepted and dropped.
int XSetWMHints(Display* display, Window w, XWMHints* wm_hints);
Status XGetWindowAttributes(Display* display, Window w, XWindowAttributes* attributes);
Status XGetGeometry(Display* display, Drawable d, Window* root, int* x, int* y, unsigned int* width,
                    unsigned int* height, unsigned int* border_width, unsigned int* depth);
int XMoveWindow(Display* display, Window w, int x, int y);
int XResizeWindow(Display* display, Window w, unsigned int width, unsigned int height);
int XMoveResizeWindow(Display* display, Window w, int x, int y, unsigned int width,
                      unsigned int height);
int XSetWindowBackground(Display* display, Window w, unsigned long background_pixel);
int XClearWindow(Display* display, Window w);
// In X a width or height of 0 means "to the window's edge", not an empty area, so a computed size
// of 0 can clear far more than expected.
int XClearArea(Display* display, Window w, int x, int y, unsigned int width, unsigned int height,
               Bool exposures);

/* -- drawables, images and graphics contexts -- */
Pixmap XCreatePixmap(Display* display, Drawable d, unsigned int width, unsigned int height,
                     unsigned int depth);
// The data has the X bitmap layout: the lowest bit of a byte is the leftmost pixel, and each row
// is rounded up to whole bytes. A width of 10 needs (10 + 7) / 8 = 2 bytes per row.
Pixmap XCreateBitmapFromData(Display* display, Drawable d, const char* data, unsigned int width,
                             unsigned int height);
int XFreePixmap(Display* display, Pixmap pixmap);
GC XCreateGC(Display* display, Drawable d, unsigned long valuemask, XGCValues* values);
int XChangeGC(Display* display, GC gc, unsigned long valuemask, XGCValues* values);
int XFreeGC(Display* display, GC gc);
int XSetForeground(Display* display, GC gc, unsigned long foreground);
int XSetBackground(Display* display, GC gc, unsigned long background);
int XSetFont(Display* display, GC gc, Font font);
int XSetLineAttributes(Display* display, GC gc, unsigned int line_width, int line_style,
                       int cap_style, int join_style);
int XSetFunction(Display* display, GC gc, int function);
// `n` is the number of bytes in the list, which alternates on and off lengths. X rejects zero
// lengths and repeats an odd list, so {3} means 3 on, 3 off.
int XSetDashes(Display* display, GC gc, int dash_offset, const char* dash_list, int n);
// None as the pixmap removes clipping.
int XSetClipMask(Display* display, GC gc, Pixmap pixmap);
int XSetClipOrigin(Display* display, GC gc, int clip_x_origin, int clip_y_origin);
// Zero rectangles make an empty clip that blocks all drawing, the opposite of XSetClipMask with
// None. The rectangles are relative to the clip origin given here.
int XSetClipRectangles(Display* display, GC gc, int clip_x_origin, int clip_y_origin,
                       XRectangle* rectangles, int n, int ordering);
int XCopyArea(Display* display, Drawable src, Drawable dest, GC gc, int src_x, int src_y,
              unsigned int width, unsigned int height, int dest_x, int dest_y);
XImage* XCreateImage(Display* display, Visual* visual, unsigned int depth, int format, int offset,
                     char* data, unsigned int width, unsigned int height, int bitmap_pad,
                     int bytes_per_line);
int XDestroyImage(XImage* image);
unsigned long XGetPixel(XImage* image, int x, int y);
int XPutPixel(XImage* image, int x, int y, unsigned long pixel);
int XPutImage(Display* display, Drawable d, GC gc, XImage* image, int src_x, int src_y, int dest_x,
              int dest_y, unsigned int width, unsigned int height);
XImage* XGetImage(Display* display, Drawable d, int x, int y, unsigned int width,
                  unsigned int height, unsigned long plane_mask, int format);

/* -- drawing primitives and text -- */
int XDrawPoint(Display* display, Drawable d, GC gc, int x, int y);
int XDrawPoints(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode);
int XDrawLine(Display* display, Drawable d, GC gc, int x1, int y1, int x2, int y2);
int XDrawLines(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int mode);
// The outline reaches x + width and y + height inclusive: x 10 and width 20 touch columns 10 to
// 30. XFillRectangle with the same numbers covers 10 to 29, so an outline around a filled area of
// equal size uses width - 1 and height - 1.
int XDrawRectangle(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XDrawRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int n);
int XFillRectangle(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
                   unsigned int height);
int XFillRectangles(Display* display, Drawable d, GC gc, XRectangle* rectangles, int n);
// Angles are in 1/64 degree, counted counterclockwise from three o'clock. angle2 is the extent
// from angle1, not the end angle: a full circle is 360 * 64 = 23040.
int XDrawArc(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2);
int XFillArc(Display* display, Drawable d, GC gc, int x, int y, unsigned int width,
             unsigned int height, int angle1, int angle2);
int XFillPolygon(Display* display, Drawable d, GC gc, XPoint* points, int npoints, int shape,
                 int mode);
// y is the baseline, not the top: to put text below a given top edge, add the font's ascent.
// `length` counts bytes, so the string needs no terminator.
int XDrawString(Display* display, Drawable d, GC gc, int x, int y, const char* string, int length);
// Also fills the text's box with the background colour, from y - ascent to y + descent, so it
// replaces old text without a separate clear.
int XDrawImageString(Display* display, Drawable d, GC gc, int x, int y, const char* string,
                     int length);
int XTextWidth(XFontStruct* font_struct, const char* string, int count);

/* -- fonts -- */
XFontStruct* XLoadQueryFont(Display* display, const char* name);
int XFreeFont(Display* display, XFontStruct* font_struct);

/* -- colours -- */
Status XAllocColor(Display* display, Colormap colormap, XColor* color);
// `pixel` is the input and the red, green and blue fields are the output, the reverse of
// XAllocColor.
int XQueryColor(Display* display, Colormap colormap, XColor* color);
int XQueryColors(Display* display, Colormap colormap, XColor* colors, int ncolors);
Status XAllocNamedColor(Display* display, Colormap colormap, const char* color_name,
                        XColor* screen_def, XColor* exact_def);

/* -- events, keyboard and atoms -- */
int XPending(Display* display);
// Waits when the queue is empty, so a loop with other work to do asks XPending first. XPeekEvent
// waits too but leaves the event in the queue.
int XNextEvent(Display* display, XEvent* event);
int XPeekEvent(Display* display, XEvent* event);
// Returns False at once if nothing matches, leaving no event to read. A match can be taken from
// behind older events, so order between types is lost.
Bool XCheckTypedEvent(Display* display, int event_type, XEvent* event);
Bool XCheckMaskEvent(Display* display, long event_mask, XEvent* event);
// Returns the number of bytes stored and, in Xlib, adds no terminator: use the count and leave
// room before writing a 0.
int XLookupString(XKeyEvent* event, char* buffer, int bytes, KeySym* keysym_return,
                  XComposeStatus* status);
KeySym XLookupKeysym(XKeyEvent* event, int index);
// Gives NoSymbol for a name it does not know, so test the result before using it as a key.
KeySym XStringToKeysym(const char* string);
// In Xlib the string belongs to the library and must not be freed, unlike the one from
// XGetAtomName; the result is null for an unknown keysym.
char* XKeysymToString(KeySym keysym);
// With only_if_exists true, a name not yet interned gives None instead of a new atom.
Atom XInternAtom(Display* display, const char* atom_name, Bool only_if_exists);
// atoms_return must have room for `count` atoms; entry i belongs to names[i].
Status XInternAtoms(Display* display, char** names, int count, Bool only_if_exists,
                    Atom* atoms_return);
char* XGetAtomName(Display* display, Atom atom);

#ifdef __cplusplus
}
#endif
