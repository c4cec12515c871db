/*
 * Appends " puzzle" when the part before the first dot, uppercased and trimmed, is a reserved
 * device name: "con.backup" becomes "con.backup puzzle".
 */
#include "core/common/filenames.h"

#include <QRegularExpression>

namespace tessarine {

QString avoidDeviceName(const QString &name)
{
    static const QRegularExpression device(QStringLiteral("^(CON|PRN|AUX|NUL|COM[1-9]|LPT[1-9])$"));
    if (device.match(name.section(u'.', 0, 0).toUpper().trimmed()).hasMatch())
        return name + QStringLiteral(" puzzle");
    return name;
}

} // namespace tessarine
