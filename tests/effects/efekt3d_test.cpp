/*
 * These tests cover an effect that turns a caption's white pixels into a cloud of 3D points,
 * rotates the cloud by the clock and draws it as grey discs. The constructor builds FPoints from
 * one of six captions, Update writes the rotated points into FRotated sorted from far to near, and
 * Render projects them onto an 800 x 600 surface. Several tests construct the effect with index 6,
 * which gives no points, and insert their own through set_points; Update must then run before
 * Render, since until then FRotated holds only zero points.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <string>
#include <vector>

#include "bitmap.h"
#include "case_print.h"
#include "efekt_3d.h"
#include "random.h"

namespace {

// An effect holding exactly the given model points.
void set_points(TEfekt3D& effect, std::vector<TPoint3D> points) {
    // The three fields have to agree: FCount is the number of points, and FRotated needs a slot
    // for each before Update writes to it. The count is read from FPoints because the parameter
    // has been moved from by then.
    effect.FPoints = std::move(points);
    effect.FCount = static_cast<std::int32_t>(effect.FPoints.size());
    effect.FRotated.assign(effect.FPoints.size(), TPoint3D{});
}

}  // namespace

class Efekt3DCaption : public ::testing::TestWithParam<std::int32_t> {};

// Captions are numbered 0 to 5, and -1 asks for a random one; the values tested here are none of
// these. They must leave the generator untouched and still give a working effect whose angles move
// and whose Render leaves the surface black.
TEST_P(Efekt3DCaption, IndexOutsideTableGivesNoPointsAndNoDraw) {
    seed_random(31);
    TEfekt3D effect(GetParam());
    EXPECT_EQ(RandSeed, 31u);
    EXPECT_EQ(effect.FCount, 0);
    EXPECT_TRUE(effect.FPoints.empty());
    effect.Update(1000);
    EXPECT_EQ(effect.FYaw, -2.0);
    TDirectDrawSurface surface;
    surface.SetSize(800, 600);
    effect.Render(surface);
    const Picture& p = surface.pixels();
    EXPECT_TRUE(std::all_of(p.data(), p.data() + p.size_bytes(), [](std::uint8_t b) { return b == 0; }));
}

INSTANTIATE_TEST_SUITE_P(Indices, Efekt3DCaption, ::testing::Values(6, -2, 1000),
                         [](const auto& info) { return number_name("Index", info.param); });

TEST(Efekt3D, PointsArePairsOfWhitePixelsRowByRow) {
    TEfekt3D effect(0);
    ASSERT_GT(effect.FCount, 20);          // "Brakka" in bold 8 pt has plenty of solid pixels
    // An even count is required before the loop, which reads points n and n + 1 together.
    ASSERT_EQ(effect.FCount % 2, 0);
    ASSERT_EQ(effect.FPoints.size(), static_cast<std::size_t>(effect.FCount));
    ASSERT_EQ(effect.FRotated.size(), static_cast<std::size_t>(effect.FCount));
    EXPECT_EQ(effect.FCenterX, 400);
    EXPECT_EQ(effect.FCenterY, 300);
    for (int n = 0; n < effect.FCount; n += 2) {
        const TPoint3D& front = effect.FPoints[n];
        const TPoint3D& back = effect.FPoints[n + 1];
        EXPECT_EQ(front.Z, -6.0);
        EXPECT_EQ(back.Z, 6.0);
        EXPECT_EQ(front.X, back.X);
        EXPECT_EQ(front.Y, back.Y);
        // A column maps to 8 * column - 256, so X runs from -256 to 248 in steps of 8 for the 64
        // columns. Adding 256 first makes the remainder test work on non-negative values.
        EXPECT_EQ(std::fmod(front.X + 256.0, 8.0), 0.0);
        EXPECT_EQ(std::fmod(front.Y + 256.0, 8.0), 0.0);
        EXPECT_GE(front.X, -256.0);
        EXPECT_LE(front.X, 248.0);
        if (n > 0) {
            const TPoint3D& prev = effect.FPoints[n - 2];
            // The order is strict, so this also shows that no pixel was entered twice.
            EXPECT_TRUE(prev.Y < front.Y || (prev.Y == front.Y && prev.X < front.X)) << n;
        }
    }
}

TEST(Efekt3D, RandomIndexTakesOneDrawAndMatchesThatCaption) {
    seed_random(8);
    TEfekt3D random_one(-1);
    const std::uint32_t after = RandSeed;
    seed_random(8);
    // The test repeats the constructor's draw from the same seed to learn which caption was
    // picked. The matching seeds then show that exactly one number was taken.
    const std::int32_t index = Random(6);
    EXPECT_EQ(after, RandSeed);
    TEfekt3D chosen(index);
    ASSERT_EQ(random_one.FCount, chosen.FCount);
    for (int i = 0; i < chosen.FCount; ++i) {
        EXPECT_EQ(random_one.FPoints[i].X, chosen.FPoints[i].X);
        EXPECT_EQ(random_one.FPoints[i].Y, chosen.FPoints[i].Y);
    }
}

TEST(Efekt3D, AnglesFollowTheAbsoluteTick) {
    TEfekt3D effect(6);
    // Yaw is -tick / 500 and pitch is a third of the sine of tick / 1340. Both come from the tick
    // alone, so the earlier call with 0 leaves no trace in the result for 1000.
    effect.Update(0);
    EXPECT_EQ(effect.FYaw, 0.0);
    EXPECT_EQ(effect.FPitch, 0.0);
    effect.Update(1000);
    EXPECT_EQ(effect.FYaw, -2.0);
    EXPECT_EQ(effect.FPitch, static_cast<double>(Sin(1000.0L / 1340.0L) / 3.0L));
    // The tick is negated as a 64-bit integer: no unsigned wrap to a small positive angle.
    effect.Update(0xFFFFFFFFu);
    // Negated in 32 bits, this tick would become 1 and the yaw 0.002; the expected value is about
    // -8589934.59.
    EXPECT_EQ(effect.FYaw, static_cast<double>(-4294967295.0L / 500.0L));
    EXPECT_EQ(effect.FPitch, static_cast<double>(Sin(4294967295.0L / 1340.0L) / 3.0L));
}

TEST(Efekt3D, RotationTurnsThenTiltsFromUnchangedInputs) {
    TEfekt3D effect(6);
    set_points(effect, {{24.0, -40.0, 6.0}});
    const std::uint32_t tick = 1234;
    effect.Update(tick);

    const long double yaw = effect.FYaw, pitch = effect.FPitch;
    const long double x0 = 24.0L, y0 = -40.0L, z0 = 6.0L;
    const double x = static_cast<double>(Cos(yaw) * x0 - Sin(yaw) * z0);
    const double z1 = static_cast<double>(Sin(yaw) * x0 + Cos(yaw) * z0);
    // z1 is narrowed to double before the second rotation, while the other factors stay in long
    // double. The comparisons below are exact, so keeping z1 wider could change the last bit and
    // fail them.
    const double y = static_cast<double>(Cos(pitch) * y0 - Sin(pitch) * static_cast<long double>(z1));
    const double z = static_cast<double>(Sin(pitch) * y0 + Cos(pitch) * static_cast<long double>(z1));
    EXPECT_EQ(effect.FRotated[0].X, x);
    EXPECT_EQ(effect.FRotated[0].Y, y);
    EXPECT_EQ(effect.FRotated[0].Z, z);
    // The model stays as built.
    EXPECT_EQ(effect.FPoints[0].X, 24.0);
    EXPECT_EQ(effect.FPoints[0].Z, 6.0);
}

TEST(Efekt3D, SelectionSortFarToNearTiesToTheElementMetFirst) {
    TEfekt3D effect(6);
    // X tags the elements; at tick 0 both angles are 0 and the rotation changes nothing.
    set_points(effect, {{1, 0, 1.0}, {2, 0, 1.0}, {3, 0, 2.0}, {4, 0, -5.0}, {5, 0, 2.0}});
    // The largest Z is searched from the front and swapped into place. Point 3 is swapped with 1,
    // giving 3 2 1 4 5; then 5 with 2, giving 3 5 1 4 2; 1 stays; and at last 4 is swapped with 2.
    // Of equal depths, the one met first wins.
    effect.Update(0);
    std::vector<double> order;
    for (const TPoint3D& p : effect.FRotated) order.push_back(p.X);
    EXPECT_EQ(order, (std::vector<double>{3, 5, 1, 2, 4}));

    set_points(effect, {{1, 0, 1.0}, {2, 0, 1.0}, {3, 0, 2.0}});
    // Swapping 3 to the front sends 1 to the end, behind 2. The two then tie and 2 is met first,
    // so it stays ahead.
    effect.Update(0);
    order.clear();
    for (const TPoint3D& p : effect.FRotated) order.push_back(p.X);
    EXPECT_EQ(order, (std::vector<double>{3, 2, 1}));  // a stable sort would give 3 1 2
}

class Efekt3DRender : public ::testing::Test {
protected:
    void SetUp() override { surface.SetSize(800, 600); }
    TColor at(int x, int y) const { return surface.pixels().get_pixel(x, y); }
    // The surface may store fewer bits than a TColor has, so an expected colour is packed and
    // unpacked the same way before it is compared with a pixel. Pen and brush colours keep full
    // precision and are compared directly.
    TColor shown(TColor c) const { return surface.pixels().unpack(surface.pixels().pack(c)); }
    TDirectDrawSurface surface;
};

TEST_F(Efekt3DRender, OriginIsDiscInBox391To409Grey213) {
    TEfekt3D effect(6);
    set_points(effect, {{0.0, 0.0, 0.0}});
    effect.Update(0);
    // The style is changed beforehand to prove that Render sets a solid brush itself and does not
    // depend on what the canvas was last used for.
    surface.Canvas().Brush.SetStyle(bsClear);
    effect.Render(surface);
    const TColor grey = RGB(213, 213, 213);
    EXPECT_EQ(surface.Canvas().Brush.Color(), grey);
    EXPECT_EQ(surface.Canvas().Brush.Style(), bsSolid);
    EXPECT_EQ(surface.Canvas().Pen.Color, grey);
    EXPECT_EQ(at(400, 300), shown(grey));
    // The box edge is 7 * 1250 / 1000 = 8.75 from the centre, rounded to 9, giving 391 to 409. The
    // right and bottom edges are exclusive, so 408 is the last column painted and 309 the first
    // row left black.
    EXPECT_EQ(at(391, 300), shown(grey));
    EXPECT_EQ(at(408, 300), shown(grey));
    EXPECT_EQ(at(400, 291), shown(grey));
    EXPECT_EQ(at(400, 308), shown(grey));
    EXPECT_EQ(at(390, 300), 0u);
    EXPECT_EQ(at(409, 300), 0u);
    EXPECT_EQ(at(400, 290), 0u);
    EXPECT_EQ(at(400, 309), 0u);
}

TEST_F(Efekt3DRender, FrontTwinIsDrawnLastBrighterAndLarger) {
    TEfekt3D effect(6);
    set_points(effect, {{-256.0, 0.0, -6.0}, {-256.0, 0.0, 6.0}});
    effect.Update(0);
    // The near point was given first, so the sort has to swap the two. Render draws in this order,
    // and the near disc covers its twin where they overlap, at x 73..86.
    EXPECT_EQ(effect.FRotated[0].Z, 6.0);
    EXPECT_EQ(effect.FRotated[1].Z, -6.0);
    effect.Render(surface);
    EXPECT_EQ(surface.Canvas().Brush.Color(), RGB(216, 216, 216));
    // Front disc (Z = -6) spans x 69..86, its twin (Z = 6) x 73..90.
    EXPECT_EQ(at(70, 300), shown(RGB(216, 216, 216)));
    EXPECT_EQ(at(80, 300), shown(RGB(216, 216, 216)));
    EXPECT_EQ(at(89, 300), shown(RGB(210, 210, 210)));
    EXPECT_EQ(at(68, 300), 0u);
    EXPECT_EQ(at(91, 300), 0u);
}

TEST(Efekt3D, GreyFollowsDepthAndClamps) {
    TDirectDrawSurface surface;
    surface.SetSize(800, 600);
    // The expected values agree with 341 - Round((Z + 256) / 2), clamped to 0..255. For -6 that is
    // 341 - 125 = 216. At -83 the half 86.5 rounds to the even 86 and gives exactly 255, where
    // rounding up would give 254.
    const struct { double z; std::uint32_t grey; } cases[] = {
        {0.0, 213}, {-6.0, 216}, {6.0, 210}, {-83.0, 255}, {-400.0, 255}, {700.0, 0},
        {1.0, 213}, {-1.0, 213}, {3.0, 211}};  // 127.5 and 128.5 both round to 128
    for (const auto& c : cases) {
        TEfekt3D effect(6);
        set_points(effect, {{0.0, 0.0, c.z}});
        effect.Update(0);
        effect.Render(surface);
        // The pen is checked instead of a pixel, because neighbouring greys can become equal once
        // stored in the surface.
        EXPECT_EQ(surface.Canvas().Pen.Color, RGB(c.grey, c.grey, c.grey)) << c.z;
    }
}

// The points against the caption drawn into a bitmap wider than the cloud's: white Tahoma
// bold 8 pt centred on the middle, and only its middle 64 columns count, pixel (32, 32)
// of the cut at the model's origin. The long address is wider than 64 pixels, so its
// cut shows; the short ones show the centring.
TEST(Efekt3D, PointsAreTheWhitePixelsOfTheCentredCaption) {
    // kCut is 96, so columns 96 to 159 of the wide bitmap stand for the 64 columns the effect
    // uses.
    constexpr int kWide = 256, kCut = (kWide - 64) / 2;
    for (std::int32_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(kCaptions[index]);
        TDIB dib;
        dib.SetSize(kWide, 64, 32);
        TCanvas& c = dib.Canvas();
        c.Brush.SetColor(clBlack);
        c.FillRect(0, 0, kWide, 64);
        c.Font.Color = clWhite;
        c.Font.Name = "Tahoma";
        c.Font.Bold = true;
        const std::string text = kCaptions[index];
        const int h = c.TextHeight(text), w = c.TextWidth(text);
        // The text starts at 128 - w / 2, which is 32 - w / 2 once the cut is subtracted, the same
        // position as centring in 64 columns. The integer halves must be taken this way, or an odd
        // width would shift the caption by a pixel.
        c.TextOut(kWide / 2 - w / 2, 32 - h / 2, text);
        if (index == 5) {
            ASSERT_GT(w, 64);
        }

        std::vector<TPoint3D> expected;
        int outside = 0;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < kWide; ++x) {
                // A pixel counts if it is pure white; any grey from smoothed edges gives no point.
                if (dib.Pixels(x, y) != 0x00FFFFFFu) continue;
                if (x < kCut || x >= kCut + 64) {
                    ++outside;
                    continue;
                }
                // Each accepted pixel yields two points, the one at Z = -6 first. Column 128 and
                // row 32 give 8 * 32 - 256 = 0, the origin.
                const double mx = 8.0 * (x - kCut) - 256.0, my = 8.0 * y - 256.0;
                expected.push_back({mx, my, -6.0});
                expected.push_back({mx, my, 6.0});
            }
        if (index == 5) {
            // This confirms that the long caption really lost pixels at the sides; without it the
            // cut could go untested.
            EXPECT_GT(outside, 0);
        }

        TEfekt3D effect(index);
        ASSERT_EQ(effect.FCount, static_cast<std::int32_t>(expected.size()));
        for (std::size_t n = 0; n < expected.size(); ++n) {
            ASSERT_EQ(effect.FPoints[n].X, expected[n].X) << n;
            ASSERT_EQ(effect.FPoints[n].Y, expected[n].Y) << n;
            ASSERT_EQ(effect.FPoints[n].Z, expected[n].Z) << n;
        }
    }
}

// The disc's box, left = Round((X - 7) * 1250 / D) + 400 and so on with D = Z + 1000, as a
// whole picture: the disc and nothing else. At Z = -500 the scale is 2.5, so odd offsets
// land on halves, which round to even: -252.5 to -252 (toward the centre) but -217.5 to
// -218 (away from it), and a scale off by a thousandth would tip them.
struct DiscCase {
    // A point, the box expected for its disc in the order Ellipse takes it, and its grey level.
    const char* name;
    TPoint3D point;
    int left, top, right, bottom;
    std::uint32_t grey;
};

void PrintTo(const DiscCase& c, std::ostream* os) {
    CaseFields{os}("point", std::vector<double>{c.point.X, c.point.Y, c.point.Z})(
        "box", std::vector<int>{c.left, c.top, c.right, c.bottom})("grey", c.grey);
}

class Efekt3DDisc : public ::testing::TestWithParam<DiscCase> {};

// The expected picture is drawn with the same Ellipse call, so the comparison tests the projected
// box and the colour, not how a disc is rasterised. For NearLowerLeft the top is 89 * 2.5 = 222.5,
// rounded to 222, plus 300 = 522, and the bottom is 103 * 2.5 = 257.5, rounded to 258, plus 300 =
// 558.
TEST_P(Efekt3DDisc, PointIsTheDiscInItsProjectedBox) {
    const DiscCase& c = GetParam();
    TEfekt3D effect(6);
    set_points(effect, {c.point});
    // At tick 0 both angles are zero, so the point reaches the projection with the coordinates
    // given in the table.
    effect.Update(0);
    TDirectDrawSurface got, want;
    got.SetSize(800, 600);
    want.SetSize(800, 600);
    effect.Render(got);

    TCanvas& canvas = want.Canvas();
    const TColor grey = RGB(c.grey, c.grey, c.grey);
    // Pen and brush get the same grey, since the outline is part of the disc and would otherwise
    // differ along its edge.
    canvas.Pen.Color = grey;
    canvas.Brush.SetColor(grey);
    canvas.Ellipse(c.left, c.top, c.right, c.bottom);
    const Picture &a = got.pixels(), &b = want.pixels();
    ASSERT_EQ(a.size_bytes(), b.size_bytes());
    EXPECT_TRUE(std::equal(a.data(), a.data() + a.size_bytes(), b.data()));
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, Efekt3DDisc,
    ::testing::Values(DiscCase{"Origin", {0.0, 0.0, 0.0}, 391, 291, 409, 309, 213},
                      // -101 * 2.5 = -252.5 -> -252; -87 * 2.5 = -217.5 -> -218
                      DiscCase{"NearUpperLeftTies", {-94.0, -94.0, -500.0}, 148, 48, 182, 82, 255},
                      // -103 * 2.5 = -257.5 -> -258; -89 * 2.5 = -222.5 -> -222
                      DiscCase{"NearUpperLeftOtherTies", {-96.0, -96.0, -500.0}, 142, 42, 178, 78, 255},
                      // 87 * 2.5 = 217.5 -> 218; 101 * 2.5 = 252.5 -> 252
                      DiscCase{"NearLowerRightTies", {94.0, 94.0, -500.0}, 618, 518, 652, 552, 255},
                      // a point below and left of the centre: x and y are projected apart
                      DiscCase{"NearLowerLeft", {-94.0, 96.0, -500.0}, 148, 522, 182, 558, 255}),
    [](const auto& info) { return std::string(info.param.name); });
