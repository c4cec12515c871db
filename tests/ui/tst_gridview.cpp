#include <QTest>
class TestGridView : public QObject
{
    Q_OBJECT
};
QTEST_MAIN(TestGridView)
#include "tst_gridview.moc"
