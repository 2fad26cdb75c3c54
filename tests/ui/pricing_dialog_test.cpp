// The pricing-model dialog shown in this process under Xvfb and read by the
// dialog watcher: its template as built (caption, styles, size and font, the
// four controls), the buttons it opens with, clicks, OK and Escape, and the
// pricing-model step deciding whether to show it.
#include "settings/pricing_model.h"

#include <gtest/gtest.h>

#include <cstring>

#include "settings/pricing_model_ids.h"
#include "tests/support/box_watcher.h"
#include "tests/support/dialog_watcher.h"
#include "tests/support/settings_support.h"
#include "tests/support/test_env.h"

namespace {

const char kCaption[] = "Select Tesmarq Pricing Model";
const int kRadios[] = {IDC_PRICING_NPL_GPL, IDC_PRICING_APL, IDC_PRICING_ALL};

// Shows the dialog in the test process itself, against an installation that lasts for one test.
class PricingDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HaveDisplay()) GTEST_SKIP() << "dialogs need a display";
  }
  // Shows the dialog once, answered by the DialogScript in force; DoModal's result.
  INT_PTR Show() {
    BoxWatcher watcher;
    PricingModelDialog dialog;
    // Blocks until the dialog is closed, so the caller has to create its DialogScript before
    // calling Show.
    INT_PTR result = dialog.DoModal();
    watcher.Stop();
    return result;
  }
  ScopedSettingsInstallation installation_;
};

// The id of the one checked radio button, 0 for none, -1 for more than one.
int CheckedRadio(const SeenDialog& dialog, bool afterScript) {
  int checked = 0;
  for (int id : kRadios) {
    const SeenControl* radio = dialog.Control(id, afterScript);
    // A first checked button sets the id; a second turns it into -1, and a third keeps it there
    // because -1 is not 0 either. A missing control counts as unchecked.
    if (radio != nullptr && radio->checked) checked = checked == 0 ? id : -1;
  }
  return checked;
}

// A dialog template (DLGTEMPLATE) as the resource compiler wrote it.
struct TemplateItem {
  // Position and size are in dialog units, as the template stores them. classAtom stays 0 when the
  // class is given by name instead of by number.
  DWORD style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  WORD id = 0;
  WORD classAtom = 0;  // 0x0080: button
  std::string text;
};
// The header fields of a template and its controls in stored order. points and face keep their
// empty defaults when the style has no DS_SETFONT.
struct DialogTemplate {
  DWORD style = 0;
  short cx = 0, cy = 0;
  bool menu = false;
  bool ownClass = false;
  std::string caption;
  WORD points = 0;
  std::string face;
  std::vector<TemplateItem> items;
};

// A cursor over the packed bytes of a template. Each read moves it past the field just taken, so
// fields must be taken in exactly the stored order, including those whose value is not wanted.
class TemplateReader {
 public:
  explicit TemplateReader(const BYTE* data) : at_(data) {}
  template <typename T>
  T Take() {
    T value;
    // Copying the bytes works at any alignment, which a cast of the pointer to T would not
    // guarantee.
    memcpy(&value, at_, sizeof(T));
    at_ += sizeof(T);
    return value;
  }
  // A name or ordinal field: 0 (none), 0xFFFF and a WORD, or a string.
  WORD OrdinalOrText(std::string* text) {
    // The return value is the number, or 0 when the field is empty or a string; the string goes to
    // *text. For a button class, 0xFFFF followed by 0x0080 returns 0x0080. Each UTF-16 unit is cut
    // to one char, which is enough for ASCII texts.
    WORD first = Take<WORD>();
    if (first == 0xFFFF) return Take<WORD>();
    while (first != 0) {
      if (text) *text += static_cast<char>(first);
      first = Take<WORD>();
    }
    return 0;
  }
  // Padding counts from the start of the template: with the cursor at offset 50, two bytes are
  // passed over to reach 52.
  void AlignToDword(const BYTE* base) {
    while ((at_ - base) % 4 != 0) ++at_;
  }
  const BYTE* at_;
};

bool ReadTemplate(int id, DialogTemplate& out) {
  // A null module means the running program, so the dialog resource has to be linked into the test
  // program itself.
  HRSRC found = FindResourceA(nullptr, MAKEINTRESOURCEA(id), reinterpret_cast<LPCSTR>(RT_DIALOG));
  const BYTE* base = found ? static_cast<const BYTE*>(LockResource(LoadResource(nullptr, found))) : nullptr;
  if (base == nullptr) return false;
  TemplateReader read(base);
  out.style = read.Take<DWORD>();
  // The extended style, read only to move past it; the x and y position after the control count is
  // dropped in the same way.
  read.Take<DWORD>();
  WORD count = read.Take<WORD>();
  read.Take<short>();
  read.Take<short>();
  out.cx = read.Take<short>();
  out.cy = read.Take<short>();
  std::string menu, cls;
  // A menu may be given by number or by name, so either one counts; the window class below is read
  // likewise.
  out.menu = read.OrdinalOrText(&menu) != 0 || !menu.empty();
  out.ownClass = read.OrdinalOrText(&cls) != 0 || !cls.empty();
  read.OrdinalOrText(&out.caption);
  // The font fields exist only with this style. Reading them without it would swallow the start of
  // the first control.
  if (out.style & DS_SETFONT) {
    out.points = read.Take<WORD>();
    read.OrdinalOrText(&out.face);
  }
  for (WORD i = 0; i < count; ++i) {
    // Every control starts on a DWORD boundary, while the strings before it may end on any WORD.
    read.AlignToDword(base);
    TemplateItem item;
    item.style = read.Take<DWORD>();
    read.Take<DWORD>();
    item.x = read.Take<short>();
    item.y = read.Take<short>();
    item.cx = read.Take<short>();
    item.cy = read.Take<short>();
    item.id = read.Take<WORD>();
    item.classAtom = read.OrdinalOrText(nullptr);
    read.OrdinalOrText(&item.text);
    // Each control ends with the byte count of its creation data, and then those bytes, which are
    // passed over.
    read.at_ += read.Take<WORD>();
    out.items.push_back(item);
  }
  return true;
}

// The expected controls in template order, with positions and sizes in dialog units. Both the
// resource test and the live dialog test compare by index, so the order of the rows matters as
// much as their values.
const struct {
  int id;
  const char* text;
  LONG kind;
  short x, y, cx, cy;
} kControls[] = {
    {IDOK, "OK", BS_DEFPUSHBUTTON, 45, 60, 20, 12},
    {IDC_PRICING_NPL_GPL, "NPL/GPL", BS_AUTORADIOBUTTON, 32, 11, 47, 10},
    {IDC_PRICING_APL, "APL", BS_AUTORADIOBUTTON, 32, 26, 29, 10},
    {IDC_PRICING_ALL, "ALL", BS_AUTORADIOBUTTON, 32, 41, 29, 10},
};

// Checks the resource without opening a window, so it needs no display and does not use the
// fixture.
TEST(PricingDialogTemplate, ResourceAsCompiled) {
  DialogTemplate t;
  ASSERT_TRUE(ReadTemplate(IDD_PRICING_MODEL, t));
  // The whole style must match, so an added style bit fails as surely as a missing one.
  EXPECT_EQ(t.style, static_cast<DWORD>(WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFONT));
  EXPECT_EQ(t.cx, 111);
  EXPECT_EQ(t.cy, 79);
  EXPECT_FALSE(t.menu);
  EXPECT_FALSE(t.ownClass);
  EXPECT_EQ(t.caption, kCaption);
  EXPECT_EQ(t.points, 8);
  EXPECT_EQ(t.face, "MS Sans Serif");
  // The loop below indexes both lists up to 4, so a different count has to stop the test here.
  ASSERT_EQ(t.items.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const auto& c = kControls[i];
    const TemplateItem& item = t.items[i];
    SCOPED_TRACE(c.text);
    EXPECT_EQ(item.id, c.id);
    EXPECT_EQ(item.classAtom, 0x0080) << "a button";
    EXPECT_EQ(item.text, c.text);
    EXPECT_EQ(item.style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | c.kind));
    EXPECT_EQ(item.x, c.x);
    EXPECT_EQ(item.y, c.y);
    EXPECT_EQ(item.cx, c.cx);
    EXPECT_EQ(item.cy, c.cy);
  }
}

// Compares the live window with the same figures as the resource test, which shows that the
// program puts up the template unchanged.
TEST_F(PricingDialogTest, ShownAsItsTemplateSays) {
  std::string screenshot = BinDir() + "\\pricing_model_dialog.bmp";
  // Removes the picture of an earlier run, so that the bytes read at the end can only come from
  // this one.
  DeleteFileA(screenshot.c_str());
  DialogScript script({}, DialogClose::kOk, screenshot);
  EXPECT_EQ(Show(), IDOK);
  std::vector<SeenDialog> dialogs = script.Dialogs();
  ASSERT_EQ(dialogs.size(), 1u);
  const SeenDialog& d = dialogs[0];
  EXPECT_EQ(d.title, kCaption);
  // Only chosen bits are compared, because the system may set further style bits on a live window.
  EXPECT_EQ(d.style & (WS_POPUP | WS_CAPTION | DS_MODALFRAME), WS_POPUP | WS_CAPTION | DS_MODALFRAME);
  EXPECT_EQ(d.style & (WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX), 0)
      << "no system menu, so no close button";
  ASSERT_TRUE(d.haveUnits);
  EXPECT_EQ(d.clientUnits.cx, 111);
  EXPECT_EQ(d.clientUnits.cy, 79);
  EXPECT_EQ(d.fontFace, "MS Sans Serif");
  EXPECT_EQ(d.fontPoints, 8);
  ASSERT_EQ(d.controls.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    const auto& c = kControls[i];
    SCOPED_TRACE(c.text);
    const SeenControl& seen = d.controls[i];  // in template order
    EXPECT_EQ(seen.id, c.id);
    EXPECT_EQ(seen.className, "Button");
    EXPECT_EQ(seen.text, c.text);
    EXPECT_EQ(seen.style & BS_TYPEMASK, c.kind);
    EXPECT_TRUE(seen.visible);
    EXPECT_EQ(seen.units.left, c.x);
    EXPECT_EQ(seen.units.top, c.y);
    // The table holds sizes but the seen rectangle holds edges: OK at x 45 with width 20 must end
    // at 65, and at y 60 with height 12 at 72.
    EXPECT_EQ(seen.units.right, c.x + c.cx);
    EXPECT_EQ(seen.units.bottom, c.y + c.cy);
  }
  // Tab stops: OK, and of the radio buttons the checked one (the system moves
  // the radio buttons' tab stop with the check).
  EXPECT_TRUE(d.Control(IDOK)->style & WS_TABSTOP);
  EXPECT_TRUE(d.Control(IDC_PRICING_NPL_GPL)->checked);
  EXPECT_TRUE(d.Control(IDC_PRICING_NPL_GPL)->style & WS_TABSTOP);

  // The picture of it, as the screen showed it: a BMP of the window's size.
  std::string image = ReadFileBytes(screenshot);
  // A BMP starts with a 14-byte file header and a 40-byte info header, so pixels can begin at
  // offset 54. The width and height are read from offsets 18 and 22.
  ASSERT_GT(image.size(), 54u);
  EXPECT_EQ(image.substr(0, 2), "BM");
  int32_t width = 0;
  int32_t height = 0;
  memcpy(&width, &image[18], 4);
  memcpy(&height, &image[22], 4);
  // The picture covers the whole window, and caption and frame make that larger than the client
  // area.
  EXPECT_GT(width, d.clientPixels.cx);
  EXPECT_GT(height, d.clientPixels.cy);
  // Looks for a byte that differs from the first one after the headers; a blank picture of equal
  // bytes has none.
  EXPECT_NE(image.find_first_not_of(image[54], 54), std::string::npos) << "not one colour";
}

TEST_F(PricingDialogTest, OpensWithTheStoredModelAndStoresTheChoice) {
  // The stored number decides the button checked at opening: 0 ALL, 1 NPL/GPL, 2 APL, and NPL/GPL
  // for none or for the unknown 5. OK stores the button checked at closing, except that the
  // indirect channel gets 1 where ALL is still checked, and the direct channel gets 0 even with
  // APL checked. Escape keeps the old number whatever was clicked: with 1 stored, a click on APL
  // still leaves 1.
  const struct {
    const char* login;
    int stored;  // -1: none
    std::vector<int> clicks;
    DialogClose close;
    int checkedAtOpen;
    bool allEnabled;
    int checkedAtClose;
    int storedAfter;
  } cases[] = {
      {"Indirect Tier 2", -1, {}, DialogClose::kOk, IDC_PRICING_NPL_GPL, false, IDC_PRICING_NPL_GPL, 1},
      {"Indirect Tier 2", 0, {}, DialogClose::kOk, IDC_PRICING_ALL, false, IDC_PRICING_ALL, 1},
      {"Indirect Tier 2", 0, {IDC_PRICING_APL}, DialogClose::kOk, IDC_PRICING_ALL, false, IDC_PRICING_APL, 2},
      {"Indirect Tier 2", 2, {IDC_PRICING_NPL_GPL}, DialogClose::kOk, IDC_PRICING_APL, false, IDC_PRICING_NPL_GPL, 1},
      {"Indirect Tier 2", 1, {IDC_PRICING_APL}, DialogClose::kEscape, IDC_PRICING_NPL_GPL, false, IDC_PRICING_APL, 1},
      {"Indirect Tier 2", -1, {IDC_PRICING_APL}, DialogClose::kEscape, IDC_PRICING_NPL_GPL, false, IDC_PRICING_APL, -1},
      // The clicked "ALL" is disabled: nothing changes.
      {"dIsTrIbUtOr", 5, {IDC_PRICING_ALL}, DialogClose::kOk, IDC_PRICING_NPL_GPL, false, IDC_PRICING_NPL_GPL, 1},
      // The direct channel (never asked by the step) always stores "ALL".
      {"Direct Tier 1", -1, {}, DialogClose::kOk, IDC_PRICING_ALL, true, IDC_PRICING_ALL, 0},
      {"Direct Tier 1", 2, {}, DialogClose::kOk, IDC_PRICING_APL, true, IDC_PRICING_APL, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.login) + ", stored " + std::to_string(c.stored) + ", " +
                 std::to_string(c.clicks.size()) + " clicks, " +
                 (c.close == DialogClose::kOk ? "OK" : "Escape"));
    // Login and model are both set anew for each case, so nothing stored by the previous dialog
    // carries over.
    SetSalesChannelLogin(c.login);
    SetStoredPricingModel(c.stored);
    DialogScript script(c.clicks, c.close);
    EXPECT_EQ(Show(), c.close == DialogClose::kOk ? IDOK : IDCANCEL);
    std::vector<SeenDialog> dialogs = script.Dialogs();
    ASSERT_EQ(dialogs.size(), 1u);
    // The controls are read twice, at opening and after the clicks, so a click that had no effect
    // can be told from one that changed the choice.
    EXPECT_EQ(CheckedRadio(dialogs[0], false), c.checkedAtOpen);
    EXPECT_EQ(CheckedRadio(dialogs[0], true), c.checkedAtClose);
    for (int id : kRadios) {
      // NPL/GPL and APL must be enabled in every case; ALL only where the row says so.
      EXPECT_EQ(dialogs[0].Control(id)->enabled, id != IDC_PRICING_ALL || c.allEnabled) << id;
    }
    EXPECT_EQ(StoredPricingModel(), c.storedAfter);
  }
}

TEST_F(PricingDialogTest, StepAsksOnlyTheIndirectChannelWhileTheSwitchIsOn) {
  // A missing QelData file counts as switched on, but an empty body or a file shorter than its
  // header counts as off. "Distributor" matches in any case, whereas "indirect tier 2" in lower
  // case is treated as the direct channel. The two ways of not asking differ: the direct channel
  // gets 0 stored, and a switch that is off leaves nothing stored.
  const struct {
    QelData data;
    const char* login;  // null: none stored ("Indirect Tier 2" is read)
    bool asked;
    int storedAfter;  // stored before: -1
  } cases[] = {
      {QelData::kMissing, nullptr, true, 1},
      {QelData::kMissing, "Indirect Tier 2", true, 1},
      {QelData::kMissing, "DISTRIBUTOR", true, 1},
      {QelData::kMissing, "distributor", true, 1},
      {QelData::kEnabled1, "Indirect Tier 2", true, 1},
      {QelData::kMissing, "Direct Tier 1", false, 0},
      {QelData::kMissing, "indirect tier 2", false, 0},
      {QelData::kEnabled0, "Indirect Tier 2", false, -1},
      {QelData::kEmptyBody, "Distributor", false, -1},
      {QelData::kShorterThanHeader, "Indirect Tier 2", false, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(QelDataName(c.data)) + ", " + (c.login ? c.login : "no login"));
    ASSERT_TRUE(WriteQelData(installation_.DataPath(), c.data));
    // Clears the login and the model of the previous case, so each row starts with no model
    // stored.
    RegDeleteKeyTree(HKEY_CURRENT_USER, kOptionsKey);
    if (c.login != nullptr) SetSalesChannelLogin(c.login);
    DialogScript script;
    {
      BoxWatcher watcher;
      SelectPricingModel();
    }
    std::vector<SeenDialog> dialogs = script.Dialogs();
    // Also guards the access to the first dialog below.
    ASSERT_EQ(dialogs.size(), c.asked ? 1u : 0u);
    if (c.asked) {
      EXPECT_EQ(dialogs[0].title, kCaption);
      EXPECT_FALSE(dialogs[0].Control(IDC_PRICING_ALL)->enabled);
      // With no model stored the dialog opens on NPL/GPL, and the script presses OK without a
      // click, hence the 1 in the rows that ask.
      EXPECT_EQ(CheckedRadio(dialogs[0], false), IDC_PRICING_NPL_GPL);
    }
    EXPECT_EQ(StoredPricingModel(), c.storedAfter);
    // Asked or not, the step must add nothing to the trace.
    EXPECT_EQ(installation_.TraceEntries(), std::vector<std::string>());
    EXPECT_EQ(installation_.LeftOnDisk(), std::vector<std::string>());
  }
}

}  // namespace
