// The drag carrier and the drag-and-drop object: what they keep between
// drags, the copies they hand out, the carrier's place under the pointer,
// its drag data and its two icons.
#include <gtest/gtest.h>

#include <QDrag>
#include <QImage>
#include <QMimeData>

#include "app/shell/kvDragCtrl.h"

using namespace orvo::shell;

namespace {

// SetUp installs a drag runner that StartDrag calls with the prepared QDrag, so each test can read
// afterwards what that drag carried. The runner fills drags, cursorsSet and carrierData; the last
// two hold only the result of the latest drag. The runner is static and captures this fixture, so
// it has to be removed before the fixture goes away.
class CarrierTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda looks up carrier only when a drag runs, so it can be installed before the
        // carrier is created.
        kvDragCtrl::SetDragRunner([this](QDrag &d) {
            ++drags;
            cursorsSet = !d.dragCursor(Qt::CopyAction).isNull() && !d.dragCursor(Qt::IgnoreAction).isNull();
            carrierData = carrier->IsCarrierData(d.mimeData());
        });
        main.resize(400, 300);
        source = new QWidget(&main);
        // This corner is the offset in the expected positions below: a drag from point 0,0 of the
        // source puts the carrier at 20,30 on the main window.
        source->setGeometry(20, 30, 100, 100);
        carrier = new kvDragCtrl(&main);
        main.show();
    }
    // An empty runner drops the lambda, which would otherwise keep a pointer to a destroyed
    // fixture.
    void TearDown() override { kvDragCtrl::SetDragRunner({}); }

    OrvoCommandData record(std::int32_t type)
    {
        OrvoCommandData d;
        d.Name = QStringLiteral("N");
        d.CommandType = type;
        d.CodeBytes = {1, 2};
        d.CodeLen = 2;
        return d;
    }

    QWidget main;
    QWidget *source = nullptr;
    kvDragCtrl *carrier = nullptr;
    int drags = 0;
    bool cursorsSet = false;
    bool carrierData = false;
};

} // namespace

TEST_F(CarrierTest, StartsInvisibleAndEmpty)
{
    EXPECT_FALSE(carrier->isVisible());
    EXPECT_EQ(carrier->SourceHwnd(), nullptr);
    EXPECT_EQ(carrier->CommandType(), 0);
    EXPECT_TRUE(carrier->AcceptDragIcon().isNull());
    EXPECT_TRUE(carrier->RejectDragIcon().isNull());
}

TEST_F(CarrierTest, RecordsAreCopiesAndSetTheType)
{
    OrvoCommandData r = record(13);
    carrier->SetOrvoCommandData(r);
    r.CodeBytes[0] = 99; // the producer's own copy
    EXPECT_EQ(carrier->OrvoCommandData().CodeBytes, (ByteArray{1, 2}));
    // The record handed out is a copy as well: renaming it leaves the carrier's own name at N.
    OrvoCommandData out = carrier->OrvoCommandData();
    out.Name = QStringLiteral("changed");
    EXPECT_EQ(carrier->OrvoCommandData().Name, QStringLiteral("N"));
    EXPECT_EQ(carrier->CommandType(), 13);
    // No command object keeps the type; the next record replaces it.
    carrier->SetCmdObj(nullptr);
    EXPECT_EQ(carrier->CommandType(), 13);
    carrier->SetOrvoCommandData(record(3));
    EXPECT_EQ(carrier->CommandType(), 3);
    EXPECT_EQ(carrier->DroppedCommandData().CommandType, 3);
}

// The point is relative to the source and given in twips, fifteen to a pixel. It becomes whole
// pixels, and the source's corner is added. The point 29,44 gives pixels 1 and 2, so the carrier
// stands at 21,32.
TEST_F(CarrierTest, ThePointBecomesTheCarriersPlaceOnTheMainWindow)
{
    struct Case {
        float x, y;
        QPoint pixels; // on the main window
    };
    // 100 twips are pixel 6 (the rest dropped); 22.5 rounds to 22, 14 to 1.
    const Case cases[] = {{0, 0, {20, 30}}, {100, 0, {26, 30}}, {29, 44, {21, 32}}, {22.5f, 15, {21, 31}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.x);
        carrier->StartDrag(source, c.x, c.y);
        EXPECT_EQ(carrier->pos(), c.pixels);
        // The place is read back from whole pixels, so the dropped rest does not return: x 100
        // lands on pixel 26 and reads 390, not 400.
        EXPECT_EQ(carrier->PlaceTwips(), c.pixels * 15);
        EXPECT_FALSE(carrier->isVisible());
    }
    EXPECT_EQ(carrier->SourceHwnd(), source);
    EXPECT_EQ(drags, 4);
    EXPECT_TRUE(carrierData);
}

TEST_F(CarrierTest, ADragStartsWithTheAcceptIcon)
{
    carrier->SetAcceptDragIcon(kvDragCtrl::AcceptDropResource());
    carrier->SetRejectDragIcon(kvDragCtrl::DropRejectResource());
    // Rejecting first leaves a state that StartDrag has to reset; without this the check after the
    // drag would prove nothing.
    carrier->RejectDrag();
    EXPECT_TRUE(carrier->IsRejecting());
    carrier->StartDrag(source, 0, 0);
    EXPECT_FALSE(carrier->IsRejecting());
    EXPECT_TRUE(cursorsSet);
    carrier->RejectDrag();
    EXPECT_TRUE(carrier->IsRejecting());
    carrier->AcceptDrag();
    EXPECT_FALSE(carrier->IsRejecting());
}

// A null source gives no corner to add, yet the runner is still called once and the source stays
// null.
TEST_F(CarrierTest, ASourceWithoutWindowStillStartsTheDrag)
{
    carrier->StartDrag(nullptr, 10, 10);
    EXPECT_EQ(drags, 1);
    EXPECT_EQ(carrier->SourceHwnd(), nullptr);
}

// Having the format is not enough: data made by a second carrier is refused too, so the data must
// tell which carrier made it. The caller owns what CreateMimeData returns.
TEST_F(CarrierTest, DragDataNamesOneCarrier)
{
    std::unique_ptr<QMimeData> own(carrier->CreateMimeData());
    EXPECT_TRUE(carrier->IsCarrierData(own.get()));
    EXPECT_TRUE(own->hasFormat(QStringLiteral("application/x-tovrin-orvo-command")));
    kvDragCtrl other;
    std::unique_ptr<QMimeData> theirs(other.CreateMimeData());
    EXPECT_FALSE(carrier->IsCarrierData(theirs.get()));
    QMimeData text;
    text.setText(QStringLiteral("x"));
    EXPECT_FALSE(carrier->IsCarrierData(&text));
    EXPECT_FALSE(carrier->IsCarrierData(nullptr));
}

// The object passes its record and its drag on to the carrier. Current gives the innermost living
// object, and destroying that one brings back the one before it.
TEST_F(CarrierTest, DragDropObjectLoadsTheCarrier)
{
    {
        CDragDrop dd(carrier);
        EXPECT_EQ(CDragDrop::Current(), &dd);
        dd.SetCommandData(record(14));
        EXPECT_EQ(dd.CommandType(), 14);
        EXPECT_EQ(carrier->OrvoCommandData().CommandType, 14);
        dd.StartDragProcess(source, 15, 15);
        EXPECT_EQ(carrier->SourceHwnd(), source);
        // Fifteen twips are one pixel, added to the source's corner at 20,30.
        EXPECT_EQ(carrier->pos(), QPoint(21, 31));
        {
            // Without a carrier the record and the drag go nowhere, which is why the drag count
            // below is still 1.
            CDragDrop inner(nullptr);
            EXPECT_EQ(CDragDrop::Current(), &inner);
            EXPECT_EQ(inner.CommandType(), 0);
            inner.SetCommandData(record(1));
            inner.StartDragProcess(source, 0, 0);
        }
        EXPECT_EQ(CDragDrop::Current(), &dd);
        EXPECT_EQ(drags, 1);
        // The carrier may go before the object; then it answers 0.
        delete carrier;
        // The runner reads this pointer, so no drag may run in this test from here on.
        carrier = nullptr;
        EXPECT_EQ(dd.CommandType(), 0);
    }
    EXPECT_EQ(CDragDrop::Current(), nullptr);
}

TEST(DragIcons, ShapesOfTheTwoIcons)
{
    const QImage accept = kvDragCtrl::AcceptDropResource().toImage();
    ASSERT_EQ(accept.size(), QSize(32, 32));
    // The rectangle's frame: rows 7 and 8, 22 and 23, columns 0, 1, 30, 31.
    for (QPoint p : {QPoint(0, 7), QPoint(31, 8), QPoint(16, 23), QPoint(1, 15), QPoint(30, 15)})
        EXPECT_EQ(qAlpha(accept.pixel(p)), 255) << p.x() << "," << p.y();
    // These points lie just inside and just outside the frame, or well away from it. Rows 6 and 24
    // and column 2 are clear, so the lines are two pixels thick and the middle is not filled.
    for (QPoint p : {QPoint(16, 15), QPoint(16, 6), QPoint(16, 24), QPoint(2, 12), QPoint(0, 0)})
        EXPECT_EQ(qAlpha(accept.pixel(p)), 0) << p.x() << "," << p.y();

    const QImage reject = kvDragCtrl::DropRejectResource().toImage();
    ASSERT_EQ(reject.size(), QSize(32, 32));
    EXPECT_EQ(reject.pixelColor(16, 16), QColor(Qt::black)); // the bar crosses the middle
    EXPECT_EQ(qAlpha(reject.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(reject.pixel(31, 31)), 0);
    EXPECT_EQ(qAlpha(reject.pixel(20, 12)), 0); // off the bar, inside the ring
    bool white = false;
    // Only the presence of white in the middle row matters, not its column.
    for (int x = 0; x < 32; ++x)
        white = white || reject.pixelColor(x, 16) == QColor(Qt::white);
    EXPECT_TRUE(white);
}
