#pragma once
// QR symbols on libqrencode: level L, the whole text in byte mode, the smallest version
// that holds it. A dotted IPv4 address with "http://" and a port gives version 2.
#include <QByteArray>
#include <vector>

namespace platform::qr {

struct Symbol {
    int size = 0; // modules a side, quiet zone included
    std::vector<bool> dark; // row after row
    bool isDark(int row, int column) const { return dark[std::size_t(row) * std::size_t(size) + std::size_t(column)]; }
};

// Throws Failure when the text cannot be encoded.
Symbol encode(const QByteArray& text, int quietZone);

} // namespace platform::qr
