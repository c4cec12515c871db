/*
 * Checks the ZIP reader against fixture archives and hand-built byte strings. readZipDirectory
 * lists the entries, and ZipEntry::read extracts one under a size cap and an optional passphrase.
 * The AES helpers, readAesExtra and inflateCapped are also driven on their own. Most checks run an
 * action through formatError and compare the FormatError message, so the exact wording of each
 * refusal is part of what is tested. Entries carry offsets into the bytes they were listed from,
 * so the same buffer must be passed to read.
 */
#include "core/common/errors.h"
#include "core/import/zip.h"
#include "core/import/zipcrypto.h"
#include "core/puzzle/ipuz.h"
#include "core/puzzle/puzfile.h"
#include "support/compress.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QPasswordDigestor>
#include <QTest>

using namespace tessarine;

namespace {

// Reads a file from the test-data folder named at build time; a missing file stops the whole run
// with qFatal rather than failing one test.
QByteArray fixture(const char *name)
{
    QFile f(QStringLiteral(TESSARINE_TEST_DATA "/") + QLatin1String(name));
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", name);
    return f.readAll();
}

// Returns a reference into entries, so the list must outlive the result; callers that hold only a
// temporary list copy the entry into a ZipEntry value. An absent name stops the run.
const ZipEntry &entryNamed(const QList<ZipEntry> &entries, const QString &name)
{
    for (const ZipEntry &e : entries) {
        if (e.name == name)
            return e;
    }
    qFatal("no entry %s", qPrintable(name));
}

QByteArray rawDeflate(const QByteArray &data)
{
    return compressed(data, -15);
}

// Runs f and returns the message of any FormatError it throws, or "(no error)" if it returns
// normally, so a missing refusal shows up as a readable mismatch; other exception types pass
// through to QTest.
QString formatError(const std::function<void()> &f)
{
    try {
        f();
    } catch (const FormatError &e) {
        return e.message();
    }
    return QStringLiteral("(no error)");
}

// Two bytes, low byte first: le16(2001) gives 0xD1 then 0x07; bits above the sixteenth are
// dropped.
QByteArray le16(int v)
{
    return QByteArray(1, char(v & 0xFF)) + char((v >> 8) & 0xFF);
}

} // namespace

class TestZip : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void aesEntriesDecrypt_data();
    void aesEntriesDecrypt();
    void passphraseProblems();
    void alteredDataIsRefusedBeforeDecrypting();
    void emptyPayloadDecrypts();
    void unsupportedStrength();
    void pbkdf2MatchesAnIndependentImplementation();
    void readAesExtra_data();
    void readAesExtra();
    void inflateCap_data();
    void inflateCap();
    void inflateRefusesBrokenStreams_data();
    void inflateRefusesBrokenStreams();
    void directoryErrors_data();
    void directoryErrors();
    void zipCryptoIsRefused();
    void storedEntries();
};

void TestZip::aesEntriesDecrypt_data()
{
    QTest::addColumn<QByteArray>("archive");
    // Both fixtures hold the same two entries under the same passphrase; only the encryption
    // strength differs.
    QTest::newRow("AES-256") << fixture("aes256.zip");
    QTest::newRow("AES-128") << fixture("aes128.zip");
}

void TestZip::aesEntriesDecrypt()
{
    QFETCH(QByteArray, archive);
    // Both entries come from one directory listing; 1 << 20 below caps each read at 1 MiB.
    const QList<ZipEntry> entries = readZipDirectory(archive);
    QCOMPARE(entries.size(), 2);
    const QString pass = u"tessarine"_qs;
    // a.puz is stored inside the encryption, b.ipuz deflated.
    QCOMPARE(PuzFile::parse(entryNamed(entries, u"a.puz"_qs).read(archive, 1 << 20, pass)).title,
             u"Alpha"_qs);
    // The ipuz entry is converted with ipuzToPuz and parsed, so its title is checked the same way
    // as the .puz one.
    const QByteArray ipuz = entryNamed(entries, u"b.ipuz"_qs).read(archive, 1 << 20, pass);
    QCOMPARE(PuzFile::parse(ipuzToPuz(ipuz)).title, u"Bravo"_qs);
}

void TestZip::passphraseProblems()
{
    const QByteArray archive = fixture("aes256.zip");
    // The directory list is a temporary here, so the entry is copied out of it before the list is
    // destroyed.
    const ZipEntry entry = entryNamed(readZipDirectory(archive), u"b.ipuz"_qs);
    // Giving no passphrase and giving one that differs only in the case of its first letter raise
    // two distinct exceptions, so the comparison is case-sensitive.
    QVERIFY_THROWS_EXCEPTION(ZipPasswordNeeded, (void)entry.read(archive, 1 << 20));
    QVERIFY_THROWS_EXCEPTION(ZipPasswordWrong, (void)entry.read(archive, 1 << 20, u"Tessarine"_qs));
}

void TestZip::alteredDataIsRefusedBeforeDecrypting()
{
    QByteArray archive = fixture("aes256.zip");
    const ZipEntry entry = entryNamed(readZipDirectory(archive), u"b.ipuz"_qs);
    // One byte of the encrypted data, past salt (16) and verifier (2), inside the local data.
    const qint64 dataStart = entry.offset + 30 + entry.name.size()
        + (quint8(archive[entry.offset + 28]) | quint8(archive[entry.offset + 29]) << 8);
    // dataStart follows the local header: 30 fixed bytes, then the name, then an extra field whose
    // little-endian length sits at header bytes 28 and 29. Index 20 is therefore the third byte of
    // ciphertext. The verifier bytes are untouched, so the passphrase check still passes and only
    // the authentication code can catch the flip.
    archive[dataStart + 20] = char(archive[dataStart + 20] ^ 0x01);
    QCOMPARE(formatError([&] { (void)entry.read(archive, 1 << 20, u"tessarine"_qs); }),
             u"damaged or altered archive"_qs);
}

void TestZip::emptyPayloadDecrypts()
{
    // Builds a minimal strength-3 entry by hand: 16 salt bytes, 2 verifier bytes and a 10-byte
    // code, with no ciphertext between them.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    // 66 derived bytes: bytes 32 to 63 key the HMAC and the last two are the verifier, as the next
    // lines slice them.
    const QByteArray derived = pbkdf2Sha1("pw", salt, 66);
    // The code is HMAC-SHA1 of the empty ciphertext, cut to its first 10 bytes.
    const QByteArray code = QMessageAuthenticationCode::hash(QByteArray(), derived.mid(32, 32),
                                                             QCryptographicHash::Sha1)
                                .left(10);
    const QByteArray data = salt + derived.right(2) + code;
    QCOMPARE(data.size(), 16 + 12);
    QCOMPARE(aesDecryptEntry(data, u"pw"_qs, 3), QByteArray());
    // A changed code with the right verifier is an altered archive, not a wrong passphrase.
    QByteArray altered = data;
    altered[data.size() - 1] = char(altered[data.size() - 1] ^ 0x80);
    QCOMPARE(formatError([&] { (void)aesDecryptEntry(altered, u"pw"_qs, 3); }),
             u"damaged or altered archive"_qs);
    // 27 bytes is one short of salt, verifier and code, too few to hold an entry at all, and this
    // is reported as plain damage.
    QCOMPARE(formatError([&] { (void)aesDecryptEntry(data.left(27), u"pw"_qs, 3); }),
             u"damaged archive"_qs);
}

void TestZip::unsupportedStrength()
{
    // Strength 4 is refused even though 64 bytes are enough to hold salt, verifier and code.
    QCOMPARE(formatError([] { (void)aesDecryptEntry(QByteArray(64, 'x'), u"pw"_qs, 4); }),
             u"unsupported encryption strength"_qs);
}

void TestZip::pbkdf2MatchesAnIndependentImplementation()
{
    const QByteArray salt("NaCl-and-more");
    // 34, 50 and 66 are twice a 16-, 24- and 32-byte AES key plus the 2-byte verifier. None is a
    // multiple of the 20-byte SHA-1 output, so each ends on a partial block (66 = 3 × 20 + 6).
    // Matching needs pbkdf2Sha1 to use the same 1000 iterations as the reference.
    for (int length : {34, 50, 66}) {
        QCOMPARE(pbkdf2Sha1("p\xc3\xa4ss", salt, length),
                 QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha1, "p\xc3\xa4ss", salt,
                                                    1000, quint64(length)));
    }
}

void TestZip::readAesExtra_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("strength");
    // A valid record: id, a length of 7 covering the seven bytes after it, then a two-byte field,
    // "AE", strength 3 and method 8, which are the values the rows expect.
    const QByteArray aes = le16(0x9901) + le16(7) + le16(2) + "AE" + char(3) + le16(8);
    // A five-byte record of another kind, placed first to show that the reader skips records by
    // their length.
    const QByteArray timestamp = le16(0x5455) + le16(5) + char(1) + QByteArray(4, '\x10');
    QTest::newRow("alone") << aes << 8 << 3;
    QTest::newRow("after a timestamp") << timestamp + aes << 8 << 3;
    // aes.left(10) drops the final byte, so the AES record still claims 7 bytes but only 6 follow.
    QTest::newRow("last record claims too much") << timestamp + aes.left(10) << -1 << -1;
    // A length of 6 is refused even with all six bytes present: it is one short of the 7 in the
    // valid record.
    QTest::newRow("record too small") << le16(0x9901) + le16(6) + QByteArray(6, '\1') << -1 << -1;
    QTest::newRow("empty") << QByteArray() << -1 << -1;
    // Three bytes cannot hold the four-byte id and length header.
    QTest::newRow("truncated header") << QByteArray("\x01\x99\x07", 3) << -1 << -1;
}

void TestZip::readAesExtra()
{
    QFETCH(QByteArray, field);
    QFETCH(int, method);
    QFETCH(int, strength);
    const std::optional<AesExtra> got = tessarine::readAesExtra(field);
    QCOMPARE(got.has_value(), method >= 0);
    if (got) {
        QCOMPARE(got->method, method);
        QCOMPARE(got->strength, strength);
    }
}

void TestZip::inflateCap_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("cap");
    QTest::addColumn<bool>("accepted");
    // 1 << 20 is 1,048,576 bytes; output exactly that long passes and one byte more fails.
    QTest::newRow("exactly the cap") << (1 << 20) << (1 << 20) << true;
    QTest::newRow("one past the cap") << (1 << 20) + 1 << (1 << 20) << false;
    // An 8 MiB stream against a 4096-byte cap is refused with the same message.
    QTest::newRow("far past the cap") << (8 << 20) << 4096 << false;
    QTest::newRow("empty") << 0 << 0 << true;
}

void TestZip::inflateCap()
{
    QFETCH(int, size);
    QFETCH(int, cap);
    QFETCH(bool, accepted);
    QByteArray plain(size, Qt::Uninitialized);
    // A varied byte pattern keeps the deflated stream from being trivially small. The product is
    // taken in qint64 because at 8 MiB, i × 7919 reaches about 66 billion, past the int range.
    for (int i = 0; i < size; ++i)
        plain[i] = char((qint64(i) * 7919) % 251);
    const QByteArray packed = rawDeflate(plain);
    if (accepted)
        QCOMPARE(inflateCapped(packed, cap), plain);
    else
        QCOMPARE(formatError([&] { (void)inflateCapped(packed, cap); }),
                 u"too large to be a crossword"_qs);
}

void TestZip::inflateRefusesBrokenStreams_data()
{
    QTest::addColumn<QByteArray>("stream");
    // 5000 repeated bytes plus a tail; keeping only the first half of the stream cuts it short.
    const QByteArray good = rawDeflate(QByteArray(5000, 'q') + "tail");
    QTest::newRow("cut short") << good.left(good.size() / 2);
    QTest::newRow("bad block type") << QByteArray("\xff\xff\xff\xff", 4);
    QTest::newRow("nothing") << QByteArray();
}

void TestZip::inflateRefusesBrokenStreams()
{
    QFETCH(QByteArray, stream);
    // startsWith allows detail after "damaged archive" in the message.
    QVERIFY(formatError([&] {
                (void)inflateCapped(stream, 1 << 20);
            }).startsWith(u"damaged archive"_qs));
}

void TestZip::directoryErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    const QByteArray stored = fixture("stored.zip");
    QTest::newRow("not a zip") << QByteArray(100, 'x') << u"not a readable .zip"_qs;
    // Only the four signature bytes, too short to be an end-of-directory record.
    QTest::newRow("too short") << QByteArray("PK\5\6") << u"not a readable .zip"_qs;
    QTest::newRow("ZIP64 made by zip -fz")
        << fixture("zip64.zip") << u"archive format not supported"_qs;
    QByteArray many = stored;
    // With no archive comment, the end record's total entry count starts 12 bytes from the end;
    // 2001 is written there.
    many.replace(many.size() - 12, 2, le16(2001));
    QTest::newRow("2001 entries") << many << u"archive has too many files"_qs;
    QByteArray pastEnd = stored;
    // Six bytes from the end lie in the end record's directory-offset field; 0x7000 there points
    // past the data.
    pastEnd.replace(pastEnd.size() - 6, 2, le16(0x7000));
    QTest::newRow("directory past the end") << pastEnd << u"damaged archive"_qs;
    QByteArray badHeader = stored;
    const qsizetype central = badHeader.indexOf("PK\1\2");
    // Changes the third byte of the first central-header signature, so the directory is located
    // but its first header does not match.
    badHeader[central + 2] = 9;
    QTest::newRow("wrong header signature") << badHeader << u"damaged archive"_qs;
    // 26,214,401 bytes is 25 MiB (26,214,400) plus one; the size alone is refused, ahead of any
    // complaint about the zero bytes.
    QTest::newRow("over 25 MiB") << QByteArray(26'214'401, '\0') << u"archive is too large"_qs;
}

void TestZip::directoryErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QCOMPARE(formatError([&] { (void)readZipDirectory(bytes); }), expected);
}

void TestZip::zipCryptoIsRefused()
{
    const QByteArray archive = fixture("plain-and-zipcrypto.zip");
    const QList<ZipEntry> entries = readZipDirectory(archive);
    // The ZipCrypto entry is refused even with a passphrase supplied, while the plain entry beside
    // it reads without one.
    QCOMPARE(formatError([&] {
                 (void)entryNamed(entries, u"a.puz"_qs).read(archive, 1 << 20, u"tessarine"_qs);
             }),
             u"uses old-style ZipCrypto encryption, which is easily broken; re-create it with "
             "AES-256"_qs);
    QCOMPARE(PuzFile::parse(entryNamed(entries, u"b.puz"_qs).read(archive, 1 << 20)).title,
             u"Bravo"_qs);
}

void TestZip::storedEntries()
{
    const QByteArray archive = fixture("stored.zip");
    const ZipEntry puz = entryNamed(readZipDirectory(archive), u"a.puz"_qs);
    // Method 0 is a stored entry, copied out without inflation.
    QCOMPARE(puz.method, 0);
    const QByteArray bytes = puz.read(archive, puz.size);
    QCOMPARE(bytes.size(), puz.size);
    // A cap one below the entry's size is refused with the same message as an oversized inflation.
    QCOMPARE(formatError([&] { (void)puz.read(archive, puz.size - 1); }),
             u"too large to be a crossword"_qs);
    ZipEntry moved = puz;
    // Shifting the offset by one byte means no valid local header is found at that position.
    moved.offset += 1;
    QCOMPARE(formatError([&] { (void)moved.read(archive, 1 << 20); }), u"damaged archive"_qs);
    ZipEntry odd = puz;
    // An unrecognised method number is refused rather than read as stored.
    odd.method = 12;
    QCOMPARE(formatError([&] { (void)odd.read(archive, 1 << 20); }), u"unsupported compression"_qs);
}

QTEST_GUILESS_MAIN(TestZip)
#include "tst_zip.moc"
