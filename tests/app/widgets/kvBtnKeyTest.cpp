// The picture key: which picture it shows, how it sizes itself to it or
// stretches it, its numbers, the mouse it passes on and its stored layout.
#include "WidgetFixture.h"

#include "app/widgets/kvBtnKey.h"

#include <QFile>

using orvo::widgets::PictureRef;
using orvo::widgets::PropertyBag;
using orvo::widgets::StdPicture;

namespace widgettest {
namespace {

// Checks a key widget that shows one of three pictures, chosen by number, and either takes that
// picture's size or stretches the picture over its own. The fixture puts a key with three
// differently sized and coloured pictures into a shown host, so both size and pixel colour reveal
// what is displayed. Setters report property names to the key's site, and the tests read that list
// back to check notifications and their order. The later tests send mouse events to the inner
// image, pass settings through a PropertyBag, and load pictures directly without a widget.
PictureRef picture(int w, int h, QColor fill)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return std::make_shared<StdPicture>(img);
}

// The bytes contain zeros, so the length is passed explicitly. QByteArray makes its own copy,
// which matters because b is gone when the function returns.
QByteArray bmpBytes(const PictureRef &p)
{
    const ByteArray b = p->ToBmp();
    return QByteArray(reinterpret_cast<const char *>(b.data()), static_cast<qsizetype>(b.size()));
}

class KeyButton : public WidgetTest {
protected:
    void SetUp() override
    {
        WidgetTest::SetUp();
        host.resize(300, 300);
        // The host owns the key as its Qt parent and deletes it when the fixture is destroyed.
        key = new kvBtnKey(&host);
        key->resize(50, 50);
        host.show();
        key->SetInactivePicture(inactive);
        key->SetTier1Picture(tier1);
        key->SetTier2Picture(tier2);
        // Setting the three pictures has been reported to the site as well; clearing leaves each
        // test with only its own changes.
        key->Site().ClearChanged();
    }
    // 15 twips per pixel, that is 1440 twips per inch at 96 pixels per inch.
    QSize twips() const { return key->size() * 15; }
    // imgKey() gives read-only access, while sending events needs a mutable widget. The cast is
    // for delivering events, not for changing the image behind the key's back.
    QWidget *image() const { return const_cast<kvBtnKeyImage *>(key->imgKey()); }

    QWidget host;
    kvBtnKey *key = nullptr;
    // No two pictures share a size, so the key's size alone tells which one is shown.
    PictureRef inactive = picture(27, 27, Qt::gray);
    PictureRef tier1 = picture(30, 20, Qt::red);
    PictureRef tier2 = picture(10, 12, Qt::green);
};

TEST_F(KeyButton, ANewKeyIsEmptyAndDoesNotSizeItselfBeforeItsFirstPicture)
{
    // On the stack with a parent: it is destroyed before the host and takes itself off the host's
    // child list, so it is not deleted twice.
    kvBtnKey fresh(&host);
    fresh.InitProperties();
    EXPECT_FALSE(fresh.HasCurrentPicture());
    EXPECT_EQ(fresh.Tier1Picture(), nullptr);
    EXPECT_EQ(fresh.InactivePicture(), nullptr);
    EXPECT_EQ(fresh.Tier1_ID(), 0);
    EXPECT_EQ(fresh.Tier2_ID(), 0);
    EXPECT_FALSE(fresh.IsSource());
    EXPECT_EQ(fresh.Source(), 0);
    fresh.show();
    // With no picture there is no size to snap back to, so the host's size stays.
    fresh.resize(40, 30);
    EXPECT_EQ(fresh.size(), QSize(40, 30));
    const QRect before = fresh.imgKey()->geometry();
    // The setting is stored and reported, but without a picture neither the image nor the key
    // changes its geometry.
    fresh.SetStretch(true);
    EXPECT_TRUE(fresh.Stretch());
    EXPECT_EQ(fresh.imgKey()->geometry(), before);
    EXPECT_EQ(fresh.size(), QSize(40, 30));
    EXPECT_EQ(fresh.Site().Changed(), QStringList{"Stretch"});
    // Only the blue background shows.
    EXPECT_EQ(fresh.grab().toImage().pixelColor(20, 15), QColor(0, 0, 192));
}

TEST_F(KeyButton, ShowPictureChoosesThePictureAndSizesTheKeyToIt)
{
    struct Case {
        std::int32_t type;
        PictureRef shown;
        QSize size;
    };
    // Each row follows the one before: 3 and -1 keep what was shown.
    for (const Case &c : {Case{1, tier1, {30, 20}}, Case{0, inactive, {27, 27}}, Case{3, inactive, {27, 27}},
                          Case{2, tier2, {10, 12}}, Case{-1, tier2, {10, 12}}, Case{1, tier1, {30, 20}}}) {
        SCOPED_TRACE(c.type);
        key->resize(70, 70); // the host's size does not stay
        key->ShowPicture(c.type);
        EXPECT_EQ(key->imgKey()->Picture(), c.shown);
        EXPECT_EQ(key->size(), c.size);
        EXPECT_EQ(key->imgKey()->geometry(), QRect(QPoint(0, 0), c.size));
    }
    EXPECT_TRUE(key->HasCurrentPicture());
    EXPECT_TRUE(logged().empty());
}

TEST_F(KeyButton, WithoutStretchAResizeSnapsBackToThePicture)
{
    key->ShowPicture(0);
    // 27 pixels * 15 = 405 twips each way, before and after the attempted resize.
    EXPECT_EQ(twips(), QSize(405, 405));
    key->resize(60, 40);
    EXPECT_EQ(twips(), QSize(405, 405));
    EXPECT_EQ(key->grab().toImage().pixelColor(13, 13), QColor(Qt::gray));
}

TEST_F(KeyButton, WithStretchThePictureCoversTheKeysSize)
{
    key->ShowPicture(1);
    key->SetStretch(true);
    key->resize(60, 40); // 900 x 600 twips
    EXPECT_EQ(twips(), QSize(900, 600));
    EXPECT_EQ(key->imgKey()->geometry(), QRect(0, 0, 60, 40));
    // The picture is only 30 x 20 pixels, so red at (55, 35) shows that it is scaled and not
    // merely placed in the corner.
    EXPECT_EQ(key->grab().toImage().pixelColor(55, 35), QColor(Qt::red));
    // Off again: the key takes the picture's size at once.
    key->SetStretch(false);
    EXPECT_EQ(key->size(), QSize(30, 20));
    EXPECT_EQ(key->Site().Changed(), (QStringList{"Stretch", "Stretch"}));
}

TEST_F(KeyButton, AnEmptyOrMissingPictureShrinksTheKeyUnlessStretched)
{
    // A null reference and a picture object without an image have to behave alike.
    for (PictureRef none : {PictureRef(), std::make_shared<StdPicture>()}) {
        key->SetStretch(false);
        key->SetTier2Picture(none);
        // Shows a real 30 x 20 picture first, so the zero size below comes from switching to the
        // empty one.
        key->ShowPicture(1);
        key->ShowPicture(2);
        EXPECT_EQ(key->size(), QSize(0, 0));
        key->SetStretch(true);
        key->resize(20, 20);
        EXPECT_EQ(key->size(), QSize(20, 20));
        // Stretching lets the key keep a size with nothing to draw, and the background shows
        // through.
        EXPECT_EQ(key->grab().toImage().pixelColor(10, 10), QColor(0, 0, 192));
    }
}

TEST_F(KeyButton, PicturesAreSharedAndShowOnlyOnShowPictureWhileRunning)
{
    key->ShowPicture(0);
    PictureRef other = picture(8, 8, Qt::blue);
    // While running, a setter only stores the reference. The display keeps the old inactive
    // picture until ShowPicture(0) looks up the slot again.
    key->SetTier1Picture(other);
    key->SetTier2Picture(other);
    key->SetInactivePicture(other);
    EXPECT_EQ(key->Tier1Picture(), other); // the object itself
    EXPECT_EQ(key->imgKey()->Picture(), inactive);
    EXPECT_EQ(key->Site().Changed(), (QStringList{"Tier1Picture", "Tier2Picture", "InactivePicture"}));
    key->ShowPicture(0);
    EXPECT_EQ(key->imgKey()->Picture(), other);
    // While the host is designed, the inactive picture shows at once.
    key->Site().SetUserMode(false);
    key->SetInactivePicture(tier2);
    EXPECT_EQ(key->imgKey()->Picture(), tier2);
    EXPECT_EQ(key->size(), QSize(10, 12));
    // Only the inactive picture has this immediate effect; a tier picture set in design mode is
    // stored without being shown.
    key->SetTier1Picture(tier1);
    EXPECT_EQ(key->imgKey()->Picture(), tier2);
}

TEST_F(KeyButton, SourceNumberDecidesTheSourceFlag)
{
    struct Case {
        std::int32_t source;
        bool isSource;
    };
    // The flag is true for numbers above zero, so -2 gives false just as 0 does. Setting the
    // number reports both properties, Source first.
    for (const Case &c : {Case{5, true}, Case{0, false}, Case{1, true}, Case{-2, false}}) {
        key->Site().ClearChanged();
        key->SetSource(c.source);
        EXPECT_EQ(key->Source(), c.source);
        EXPECT_EQ(key->IsSource(), c.isSource) << c.source;
        EXPECT_EQ(key->Site().Changed(), (QStringList{"Source", "IsSource"}));
    }
    key->Site().ClearChanged();
    key->SetTier1_ID(20);
    key->SetTier2_ID(52);
    EXPECT_EQ(key->Tier1_ID(), 20);
    EXPECT_EQ(key->Tier2_ID(), 52);
    EXPECT_EQ(key->Site().Changed(), (QStringList{"Tier1_ID", "Tier2_ID"}));
}

TEST_F(KeyButton, TheMouseIsPassedOnInInches)
{
    key->ShowPicture(0);
    struct Event {
        std::string kind;
        short button, shift;
        float x, y;
        bool operator==(const Event &) const = default;
    };
    std::vector<Event> seen;
    auto record = [&](const char *kind) {
        // The arguments come by reference. They are recorded before being overwritten, and the
        // overwriting shows that a handler cannot disturb later events or the click.
        return [&seen, kind](short &b, short &s, float &x, float &y) {
            seen.push_back({kind, b, s, x, y});
            b = 0; // a handler's writes go nowhere
            x = -1;
        };
    };
    QObject::connect(key, &kvBtnKey::MouseDown, record("down"));
    QObject::connect(key, &kvBtnKey::MouseUp, record("up"));
    QObject::connect(key, &kvBtnKey::MouseMove, record("move"));
    int clicks = 0;
    QObject::connect(key, &kvBtnKey::Click, [&] { ++clicks; });

    // Pixels become twips and then inches: 9 * 15 / 1440 = 0.09375 and 24 * 15 / 1440 = 0.25. Both
    // are exact in a float, so the events can be compared with plain equality.
    const float x = 9 * 15 / 1440.0f, y = 24 * 15 / 1440.0f;
    press(image(), {9, 24}, Qt::LeftButton, Qt::ShiftModifier);
    release(image(), {9, 24}, Qt::LeftButton, Qt::ShiftModifier);
    EXPECT_EQ(clicks, 1);
    press(image(), {9, 24}, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
    release(image(), {9, 24}, Qt::RightButton, Qt::ControlModifier | Qt::AltModifier);
    press(image(), {9, 24}, Qt::MiddleButton);
    release(image(), {9, 24}, Qt::MiddleButton);
    EXPECT_EQ(clicks, 1); // only the left button clicks
    move(image(), {9, 24}, Qt::LeftButton | Qt::RightButton);
    move(image(), {9, 24});
    // Buttons count as 1 left, 2 right and 4 middle; modifiers as 1 Shift, 2 Control and 4 Alt, so
    // Control with Alt gives 6. For a move the button value is the sum of those held: left and
    // right give 3, none gives 0.
    EXPECT_EQ(seen, (std::vector<Event>{{"down", 1, 1, x, y},
                                        {"up", 1, 1, x, y},
                                        {"down", 2, 6, x, y},
                                        {"up", 2, 6, x, y},
                                        {"down", 4, 0, x, y},
                                        {"up", 4, 0, x, y},
                                        {"move", 3, 0, x, y},
                                        {"move", 0, 0, x, y}}));
}

TEST_F(KeyButton, StoredSettingsAreReadCaseBlindAndShowTheInactivePicture)
{
    PropertyBag bag;
    bag.Set("inactivepicture", bmpBytes(inactive));
    bag.Set("tier1picture", bmpBytes(tier1));
    bag.Set("tier1_id", 3);
    bag.Set("tier2_id", 35);
    bag.Set("issource", true); // kept though the source number is 0
    kvBtnKey restored(&host);
    restored.show();
    restored.ReadProperties(bag);
    EXPECT_TRUE(restored.HasCurrentPicture());
    // The picture was decoded from bytes into a new object, so it is compared with the key's own
    // inactive picture and not with the fixture's.
    EXPECT_EQ(restored.imgKey()->Picture(), restored.InactivePicture());
    EXPECT_EQ(restored.size(), QSize(27, 27));
    EXPECT_EQ(restored.Tier1Picture()->Image().size(), QSize(30, 20));
    EXPECT_EQ(restored.Tier1Picture()->Image().pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(restored.Tier2Picture(), nullptr);
    EXPECT_EQ(restored.Tier1_ID(), 3);
    EXPECT_EQ(restored.Tier2_ID(), 35);
    EXPECT_TRUE(restored.IsSource());
    EXPECT_EQ(restored.Source(), 0);
    EXPECT_FALSE(restored.Stretch());
    // Restoring stored values does not count as a change, unlike calling the setters.
    EXPECT_TRUE(restored.Site().Changed().isEmpty());
    EXPECT_TRUE(logged().empty());
}

TEST_F(KeyButton, WrittenSettingsComeInOrderAndReadBack)
{
    key->SetStretch(true);
    key->SetTier1_ID(7);
    key->SetSource(4);
    // A null picture is left out of the bag, and so is the second tier's number, which is still 0.
    // That is why neither appears among the keys.
    key->SetTier2Picture(nullptr);
    PropertyBag bag;
    key->WriteProperties(bag);
    EXPECT_EQ(bag.Keys(), (QStringList{"Stretch", "Tier1Picture", "InactivePicture", "Tier1_ID", "IsSource", "Source"}));
    kvBtnKey copy(&host);
    // The size is not among the stored settings. The copy gets one beforehand, and since Stretch
    // is restored as true, the key keeps 44 x 33 instead of shrinking to the 27 x 27 inactive
    // picture.
    copy.resize(44, 33);
    copy.show();
    copy.ReadProperties(bag);
    EXPECT_TRUE(copy.Stretch());
    EXPECT_EQ(copy.size(), QSize(44, 33)); // stretched over the key
    EXPECT_EQ(copy.imgKey()->geometry(), QRect(0, 0, 44, 33));
    EXPECT_EQ(copy.Tier1_ID(), 7);
    EXPECT_EQ(copy.Source(), 4);
    EXPECT_TRUE(copy.IsSource());
    EXPECT_EQ(copy.InactivePicture()->Image().size(), QSize(27, 27));
}

TEST_F(KeyButton, AStoredPictureThatDoesNotDecodeIsLoggedAndTheRestIsRead)
{
    PropertyBag bag;
    // The data starts with the BMP signature but has no valid header behind it, so it fails in
    // decoding and leaves the picture null.
    bag.Set("Tier1Picture", QByteArray("BM not a bitmap"));
    // Text that is not a number leaves the value at 0, and reading goes on to Source.
    bag.Set("Tier2_ID", QString("two"));
    bag.Set("Source", 6);
    kvBtnKey restored(&host);
    restored.ReadProperties(bag);
    EXPECT_EQ(restored.Tier1Picture(), nullptr);
    EXPECT_EQ(restored.Tier2_ID(), 0);
    EXPECT_EQ(restored.Source(), 6);
    // Reading takes the flag from the bag and does not derive it from the number, so 6 goes with
    // false here although SetSource(6) would make it true.
    EXPECT_FALSE(restored.IsSource()); // as stored: missing
    // The whole list is compared, so exactly one entry may be logged even though two of the stored
    // values are unusable.
    EXPECT_EQ(logged(), (std::vector<LogEntry>{{"OrvoTovrin.kvBtnKey", "OrvoTovrin.kvBtnKey.UserControl_ReadProperties", 13}}));
}

TEST(Picture, LoadsThroughTheBitmapLoaderAndReportsHimetric)
{
    TempDir dir;
    const QString file = QString::fromStdString(dir.file("key.bmp"));
    {
        // The inner block destroys the QFile, which flushes and closes it before LoadPicture reads
        // the same path.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bmpBytes(picture(27, 27, Qt::gray)));
    }
    const PictureRef p = StdPicture::LoadPicture(file);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->Image().size(), QSize(27, 27));
    // Himetric units are hundredths of a millimetre, 2540 to the inch: 27 pixels are 405 twips or
    // 0.28125 inch, which gives 714.375.
    EXPECT_DOUBLE_EQ(p->Width(), 27 * 15 / 1440.0 * 2540);
    EXPECT_EQ(StdPicture::LoadPicture(QString::fromStdString(dir.file("none.bmp"))), nullptr);
    // The signature without the rest of the header yields null, the same result as a file that
    // does not exist.
    EXPECT_EQ(StdPicture::FromBmp({'B', 'M', 0}), nullptr);
    EXPECT_DOUBLE_EQ(StdPicture().Width(), 0);
}

} // namespace
} // namespace widgettest
