// The values that hosts, scripts, stored files and operators rely on: exit
// codes, message numbers and texts, the bytes that end a file's data, the
// error dialog's template.  None of them may change, so each is written
// here once and every part of the library and the programs takes it from
// here.
//
// The dialog's numbers and texts are macros, because the Windows resource
// script (library/resources/windows/kestrel.rc) reads this header too.
#pragma once

// The error dialog: its template, window class and icon share one name.
#define KESTREL_DIALOG_NAME "FATALD"
#define KESTREL_DIALOG_CAPTION "Terminating Error"
// The notice under the message, centred.
#define KESTREL_DIALOG_NOTICE                                                                      \
    "An error has occurred that was unexpected and the application cannot continue. The "          \
    "message above shows the cause. Please copy down the message and report it to Ardwick."
// The dialog's place and size, then each control's: x, y, width, height in
// dialog units.
#define KESTREL_DIALOG_RECT 39, 51, 199, 119
#define KESTREL_DIALOG_OK_RECT 86, 103, 26, 12
#define KESTREL_DIALOG_MESSAGE_RECT 7, 7, 171, 49
#define KESTREL_DIALOG_RULE_RECT 7, 56, 184, 4
#define KESTREL_DIALOG_NOTICE_RECT 35, 61, 129, 41
#define KESTREL_DIALOG_ICON_RECT 178, 5, 16, 16
// Window styles: a pop-up with a caption, a system menu, a minimize box and
// a modal frame, hidden when created; then the visible child controls: the
// default push button, the message (left-aligned), the grey rule, the
// notice (centred) and the icon.
#define KESTREL_DIALOG_STYLE 0x80CA0080
#define KESTREL_DIALOG_OK_STYLE 0x50010001
#define KESTREL_DIALOG_MESSAGE_STYLE 0x50000000
#define KESTREL_DIALOG_RULE_STYLE 0x50000005
#define KESTREL_DIALOG_NOTICE_STYLE 0x50000001
#define KESTREL_DIALOG_ICON_STYLE 0x50000003
// The controls' numbers, in the order above; the message is shown in
// KESTREL_DIALOG_MESSAGE_ID.
#define KESTREL_DIALOG_OK_ID 1
#define KESTREL_DIALOG_MESSAGE_ID 2
#define KESTREL_DIALOG_RULE_ID 3
#define KESTREL_DIALOG_NOTICE_ID 4
#define KESTREL_DIALOG_ICON_ID 5
#define KESTREL_DIALOG_OK_TEXT "&OK"

// The message shown when a list file cannot be read; each "^" takes a value
// (the file's name, then the error number).
#define KESTREL_READ_ERROR_MESSAGE_ID 241
#define KESTREL_READ_ERROR_MESSAGE "The file designated as ^ could not be found (i/o error #^)"

#ifndef RC_INVOKED

#include <cstddef>

#include "kestrel.h"

// The exit code of a process ended by the error dialog or by running out of
// heap, and of every failure KESTRUN reports.  A POSIX parent sees its low
// eight bits.
constexpr int FatalExitCode = 999;
static_assert((FatalExitCode & 0xFF) == 231);

// Byte 26 (Ctrl-Z) ends the data of a list, query or trial file: nothing
// after it is read.
constexpr unsigned char EndOfDataByte = 26;

// A UTF-8 byte-order mark, as editors put at the start of a file, is no
// part of the file's first line.
constexpr unsigned char ByteOrderMark[3] = {0xEF, 0xBB, 0xBF};

// The most bytes of a line that are read as a name or a query; the rest of
// the line is skipped.
constexpr size_t LineMaxBytes = KestrelMaxText;

// The line written on standard output after a match that needs no
// confirmation (an exact or a perfect one).
constexpr const char* PerfectMatchLine = "###Perfect match\n";

// Written on standard error when the heap runs out, before the process ends
// with FatalExitCode.
constexpr const char* HeapOverflowText = "Kestrel: heap overflow (out of memory)\n";

// The error dialog's message for a message number the string table lacks.
constexpr const char* MissingMessageFormat = "STRING RESOURCE #%d MISSING";

#endif
