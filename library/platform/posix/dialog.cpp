// Dialog boxes drawn as text on standard error, and the operator's answer.
#include "dialog.h"

#include "dialog_internal.h"
#include "quietpipe.h"
#include "shownname.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <iostream>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr int UnitsPerColumn = 4;
constexpr int UnitsPerRow = 8;
constexpr char GreyFill = '=';

struct CellRect {
    int col, row, cols, rows;
};

// Dialog units to the nearest cell boundary.
int Snap(int units, int perCell) {
    units = std::max(units, 0);
    return (2 * units + perCell) / (2 * perCell);
}

CellRect ToCells(int x, int y, int cx, int cy) {
    CellRect r;
    r.col = Snap(x, UnitsPerColumn);
    r.row = Snap(y, UnitsPerRow);
    r.cols = std::max(1, Snap(x + cx, UnitsPerColumn) - r.col);
    r.rows = std::max(1, Snap(y + cy, UnitsPerRow) - r.row);
    return r;
}

// A control character would act on the terminal instead of being shown; a
// tab is a blank.
std::string Printable(const std::string& text) {
    std::string blanks = text;
    for (char& c : blanks)
        if (c == '\t')
            c = ' ';
    return ShownName(blanks, TerminalCharset());
}

// Breaks text into lines of at most `width` characters, between words where
// it can; a word longer than the line is broken.  Only the spaces at a break
// are lost.
std::vector<std::string> Wrap(const std::string& text, int width) {
    std::vector<std::string> lines;
    const size_t w = static_cast<size_t>(std::max(width, 1));
    size_t i = 0;
    while (i < text.size()) {
        if (text.size() - i <= w) {
            lines.push_back(text.substr(i));
            break;
        }
        size_t cut = i + w;
        while (cut > i && text[cut] != ' ')
            --cut;
        if (cut == i) {
            lines.push_back(text.substr(i, w));
            i += w;
        } else {
            size_t end = cut;
            while (end > i && text[end - 1] == ' ')
                --end;
            lines.push_back(text.substr(i, end - i));
            i = cut;
        }
        while (i < text.size() && text[i] == ' ')
            ++i;
    }
    return lines;
}

// Removes the mnemonic marks of a label: "&OK" shows as "OK", "&&" as "&".
std::string Label(const std::string& text) {
    std::string shown;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        shown += text[i];
    }
    return shown;
}

std::string Centred(const std::string& text, int width) {
    const int pad = std::max(0, width - static_cast<int>(text.size()));
    return std::string(static_cast<size_t>(pad / 2), ' ') + text +
           std::string(static_cast<size_t>(pad - pad / 2), ' ');
}

// One character per cell, shaded by how much of the cell the image covers.
std::vector<std::string> IconCells(const IconImage* image, int cols, int rows) {
    std::vector<std::string> lines(static_cast<size_t>(rows), std::string(cols, ' '));
    if (image == nullptr || image->width <= 0 || image->height <= 0)
        return lines;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            const int x0 = c * image->width / cols, x1 = (c + 1) * image->width / cols;
            const int y0 = r * image->height / rows, y1 = (r + 1) * image->height / rows;
            int opaque = 0, total = 0;
            for (int y = y0; y < y1; ++y)
                for (int x = x0; x < x1; ++x, ++total)
                    opaque += image->rows[y][x] != '.';
            const int percent = total == 0 ? 0 : 100 * opaque / total;
            lines[r][c] = percent >= 70 ? '#' : percent >= 35 ? '+' : percent > 0 ? '.' : ' ';
        }
    }
    return lines;
}

// What one control draws, before it is placed.
struct Drawn {
    CellRect area;
    std::vector<std::string> lines; // each at most area.cols wide
};

Drawn DrawItem(const DialogItem& item, const std::string& text) {
    Drawn d{ToCells(item.x, item.y, item.cx, item.cy), {}};
    const uint32_t kind = item.style & ControlKindMask;
    if (item.controlClass == ControlClass::Button) {
        std::string face = "[" + Centred(Label(Printable(text)), d.area.cols - 2) + "]";
        d.area.cols = std::max(d.area.cols, static_cast<int>(face.size()));
        d.lines.push_back(face);
    } else if (kind == StaticIcon) {
        d.lines = IconCells(item.image, d.area.cols, d.area.rows);
    } else if (kind == StaticGreyRect) {
        d.lines.assign(static_cast<size_t>(d.area.rows), std::string(d.area.cols, GreyFill));
    } else {
        d.lines = Wrap(Printable(text), d.area.cols);
        if (kind == StaticCentre)
            for (std::string& line : d.lines)
                line = Centred(line, d.area.cols);
    }
    return d;
}

std::string Render(const DialogTemplate& dialog, const std::vector<std::string>& texts) {
    const CellRect client = ToCells(0, 0, dialog.cx, dialog.cy);
    std::vector<Drawn> drawn;
    for (int i = 0; i < dialog.itemCount; ++i)
        if ((dialog.items[i].style & StyleVisible) != 0)
            drawn.push_back(DrawItem(dialog.items[i], texts[static_cast<size_t>(i)]));

    // A control that needs more rows than its area moves every control that
    // begins at or below its bottom edge down by as many rows.
    std::vector<size_t> order(drawn.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return drawn[a].area.row < drawn[b].area.row; });
    std::vector<int> shift(drawn.size(), 0);
    int growth = 0;
    for (size_t k = 0; k < order.size(); ++k) {
        const Drawn& d = drawn[order[k]];
        for (size_t j = 0; j < k; ++j) {
            const Drawn& above = drawn[order[j]];
            const int extra = std::max(0, static_cast<int>(above.lines.size()) - above.area.rows);
            if (above.area.row + above.area.rows <= d.area.row)
                shift[order[k]] = std::max(shift[order[k]], shift[order[j]] + extra);
        }
        const int extra = std::max(0, static_cast<int>(d.lines.size()) - d.area.rows);
        growth = std::max(growth, shift[order[k]] + extra);
    }

    const int width = client.cols;
    std::vector<std::string> cells(static_cast<size_t>(client.rows + growth),
                                   std::string(static_cast<size_t>(width), ' '));
    for (size_t i = 0; i < drawn.size(); ++i) {
        for (size_t line = 0; line < drawn[i].lines.size(); ++line) {
            const size_t row = static_cast<size_t>(drawn[i].area.row + shift[i]) + line;
            const std::string& s = drawn[i].lines[line];
            for (size_t c = 0; c < s.size(); ++c) {
                const size_t col = static_cast<size_t>(drawn[i].area.col) + c;
                if (row < cells.size() && col < cells[row].size())
                    cells[row][col] = s[c];
            }
        }
    }

    const std::string border = "+" + std::string(static_cast<size_t>(width), '-') + "+\n";
    std::string out = border;
    if ((dialog.style & StyleCaption) == StyleCaption) {
        const std::string menu = (dialog.style & StyleSystemMenu) != 0 ? "[-]" : "   ";
        const std::string minimize = (dialog.style & StyleMinimizeBox) != 0 ? "[v]" : "   ";
        const int room = width - 6;
        std::vector<std::string> caption = Wrap(Printable(dialog.caption), room);
        if (caption.empty())
            caption.emplace_back();
        for (size_t i = 0; i < caption.size(); ++i) {
            out += "|" + (i == 0 ? menu : "   ") + Centred(caption[i], room) +
                   (i == 0 ? minimize : "   ") + "|\n";
        }
        out += border;
    }
    for (const std::string& row : cells)
        out += "|" + row + "|\n";
    out += border;
    return out;
}

// The operator's terminal, opened, when someone is in front of it to answer:
// standard error shows the dialog there and this process is in the
// terminal's foreground.  -1 otherwise.
int OperatorTerminal() {
    if (NoOperatorAssumed() || isatty(STDERR_FILENO) == 0)
        return -1;
    const int fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (tcgetpgrp(fd) != getpgrp()) {
        close(fd);
        return -1;
    }
    return fd;
}

// Enter, Space and O press the OK button; Escape, Ctrl-C and Ctrl-D close.
bool ClosesDialog(unsigned char key) {
    switch (key) {
    case '\r':
    case '\n':
    case ' ':
    case 'o':
    case 'O':
    case 27:
    case 3:
    case 4:
        return true;
    default:
        return false;
    }
}

void WaitForOperator() {
    const int fd = OperatorTerminal();
    if (fd < 0)
        return;
    termios saved;
    if (tcgetattr(fd, &saved) == 0) {
        termios keys = saved;
        keys.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG);
        keys.c_cc[VMIN] = 1;
        keys.c_cc[VTIME] = 0;
        if (tcsetattr(fd, TCSANOW, &keys) == 0) {
            for (;;) {
                unsigned char key = 0;
                const ssize_t n = read(fd, &key, 1);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0 || ClosesDialog(key))
                    break;
            }
            tcsetattr(fd, TCSANOW, &saved);
        }
    }
    close(fd);
}

} // namespace

// A text terminal has no windows of its own: the dialog is drawn when shown.
void DialogWindow::CreateSystemWindow() {}

void DialogWindow::SetSystemItemText(int16_t, const char*) {}

void DialogWindow::Show() {
    if (!created_ || visible_)
        return;
    visible_ = true;
    const QuietPipe quiet; // a standard stream nobody reads must not end the host
    // What the process wrote before stays before the dialog.
    std::fflush(stdout);
    const std::string picture = Render(*resource_, texts_);
    std::fwrite(picture.data(), 1, picture.size(), stderr);
    std::fflush(stderr);
}

void DialogWindow::RunUntilClosed() {
    if (visible_)
        WaitForOperator();
    visible_ = false;
}

void EndProcessAtOnce(int exitCode) {
    const QuietPipe quiet;
    std::cout.flush();
    std::clog.flush();
    std::fflush(stdout);
    std::fflush(stderr);
    _exit(exitCode);
}
