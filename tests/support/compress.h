/*
 * Compresses test data in a single maximum-level deflate call and trims the result to the bytes
 * produced.
 */
#pragma once

// Compresses test data with zlib: `windowBits` -15 gives raw deflate, 16 + 15 a gzip stream.

#include <QByteArray>
#include <QtGlobal>
#include <zlib.h>

inline QByteArray compressed(const QByteArray &data, int windowBits)
{
    z_stream z {};
    if (deflateInit2(&z, 9, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        qFatal("deflateInit2");
    // deflateBound gives the worst-case output size for this stream's settings; the 32 spare bytes
    // add headroom.
    QByteArray out(int(deflateBound(&z, uLong(data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(data.data()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef *>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // total_out counts the bytes written, so this trims the spare room.
    out.resize(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}
