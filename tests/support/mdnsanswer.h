/*
 * Builds DNS response packets for tests. Each record() call appends one answer's wire bytes and
 * counts it, and bytes() prepends a 12-byte header and any questions. The helpers ptr, txt, srv
 * and a fill in the type code and the data, and all but ptr use the same owner name. Passing
 * claimedRecords lets the header state a count that disagrees with the records appended.
 */
#pragma once

// mDNS answers for tests, built record by record: PTR, TXT, SRV and A records after an optional
// cast-service question; the record count in the header can be set to a wrong one.

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QString>

namespace testing {

// DNS answers built record by record.
class MdnsAnswer
{
public:
    explicit MdnsAnswer(int questions = 0) : m_questions(questions) { }

    // Encodes a dotted name as length-prefixed labels followed by a zero byte; "a.local" becomes
    // 01 a 05 local 00. Empty labels from doubled dots are skipped.
    static QByteArray name(const QString &dotted)
    {
        QByteArray out;
        for (const QString &label : dotted.split(u'.', Qt::SkipEmptyParts)) {
            const QByteArray bytes = label.toUtf8();
            out.append(char(bytes.size()));
            out.append(bytes);
        }
        out.append('\0');
        return out;
    }

    // Class 1 and a zero TTL follow the type, then the 16-bit data length.
    MdnsAnswer &record(const QByteArray &owner, quint16 type, const QByteArray &data)
    {
        m_records.append(owner);
        append16(m_records, type);
        append16(m_records, 1);
        m_records.append(QByteArray(4, '\0'));
        append16(m_records, quint16(data.size()));
        m_records.append(data);
        ++m_count;
        return *this;
    }

    MdnsAnswer &ptr(const QString &instance,
                    const QString &owner = QStringLiteral("_googlecast._tcp.local"))
    {
        return record(name(owner), 12, name(instance));
    }

    MdnsAnswer &txt(const QList<QByteArray> &strings)
    {
        QByteArray data;
        for (const QByteArray &s : strings) {
            data.append(char(s.size()));
            data.append(s);
        }
        return record(name(QStringLiteral("x.local")), 16, data);
    }

    MdnsAnswer &srv(quint16 port, const QString &target)
    {
        QByteArray data(4, '\0');
        append16(data, port);
        data.append(name(target));
        return record(name(QStringLiteral("x.local")), 33, data);
    }

    MdnsAnswer &a(const char *address)
    {
        // The IPv4 address is written as four bytes, high half first.
        const quint32 ip = QHostAddress(QString::fromLatin1(address)).toIPv4Address();
        QByteArray data;
        append16(data, quint16(ip >> 16));
        append16(data, quint16(ip));
        return record(name(QStringLiteral("x.local")), 1, data);
    }

    [[nodiscard]] QByteArray bytes(int claimedRecords = -1) const
    {
        QByteArray out(12, '\0');
        // 0x84 sets the response and authoritative-answer flags. Only the low byte of the question
        // and answer counts is written.
        out[2] = char(0x84);
        out[5] = char(m_questions);
        out[7] = char(claimedRecords >= 0 ? claimedRecords : m_count);
        for (int i = 0; i < m_questions; ++i)
            out.append(name(QStringLiteral("_googlecast._tcp.local"))
                       + QByteArray("\x00\x0C\x00\x01", 4));
        return out + m_records;
    }

private:
    static void append16(QByteArray &out, quint16 v)
    {
        out.append(char(v >> 8));
        out.append(char(v & 0xFF));
    }

    int m_questions;
    int m_count = 0;
    QByteArray m_records;
};

} // namespace testing
