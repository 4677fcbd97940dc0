// The window's controls, their settings and event bindings, and FormCreate.
#include "ui/generator_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFont>
#include <QScreen>
#include <QRadioButton>
#include <QSocketNotifier>

#include <functional>
#include <utility>
#include <vector>

#include "dsp/levels.h"
#include "platform/qt/dialogs.h"
#include "ui/choice_captions.h"
#include "widgets/colors.h"
#include "widgets/widgets.h"

TfVireno* fVireno = nullptr;

namespace {
// [px] lblFnow's top: below grpOctaveMarkers (bottom 321), above nsChirp (top 339).
constexpr int kFnowTop = 324;

// Returns the widget it was given with its concrete type, so a control can be created, named,
// positioned and assigned in one expression. The position counts from the parent's corner, not the
// window's: a control inside a group box moves with its box.
template <typename W>
W* place(W* widget, const char* name, int left, int top, int width, int height) {
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(left, top, width, height);
    return widget;
}

// Flattens the nested lists depth first into one chain, then links each neighbour to the next. For
// example, grpSetFrequency gives way to its two sliders and cbLockFreq, which follow the buttons
// of gbFrequencyRange and precede those of grpSweepMode. It needs the listed controls and the
// radio buttons to exist already, so it is called near the end of buildControls. A new control
// that should take part has to be added to its container's list.
void buildTabOrder(TfVireno* f) {
    // Each container's children by their tab numbers; a container's place holds
    // its own children in turn, and a radio group's items (of which Tab stops at
    // the selected one).
    const std::vector<std::pair<QWidget*, std::vector<QWidget*>>> byTabNumber = {
        {f->pnlMain,
         {f->gbFrequencyRange, f->grpSetFrequency, f->grpSweepMode, f->grpSweepSpeed, f->edtF1, f->edtF2,
          f->grpOctaveMarkers, f->GroupBox1, f->grpChannels, f->btnStart, f->btnExit, f->tbLowPower,
          f->gbChirpControl, f->btnAddWhiteNoise}},
        {f->grpOctaveMarkers, {f->chkOctaveMarker}},
        {f->GroupBox1, {f->tkbLeftLevel, f->tkbRightLevel, f->chkLeft, f->chkRight}},
        {f->grpSetFrequency, {f->tkbLeftFrequency, f->tkbRightFrequency, f->cbLockFreq}},
        {f->gbChirpControl, {f->nsChirp, f->cbChirp}},
    };
    std::vector<QWidget*> chain;
    // A std::function rather than auto, because the lambda calls itself by name. It captures by
    // reference and must not outlive this function.
    std::function<void(QWidget*)> append = [&](QWidget* control) {
        for (const auto& [container, children] : byTabNumber)
            if (container == control) {
                // The container itself is not added, only what it holds; a nested container is
                // expanded by the recursive call.
                for (QWidget* child : children) append(child);
                return;
            }
        if (auto* group = qobject_cast<RadioGroup*>(control)) {
            // The loop has no count of items and ends at the first null button.
            for (int i = 0; group->button(i); ++i) chain.push_back(group->button(i));
            return;
        }
        chain.push_back(control);
    };
    append(f->pnlMain);
    // Starts at 1 because each step pairs a control with the one before it; a chain of one control
    // sets nothing.
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}
}  // namespace

// PlayerListener is a private base, so the conversion is made here, where it is accessible, and
// not inside make_unique. The player receives the reference while the control pointers are still
// null. In the body the order matters: buildControls sets its first values with no handler bound,
// bindEvents connects the handlers, and FormCreate then sets the start values with the handlers in
// place.
TfVireno::TfVireno(QWidget* parent)
    : QWidget(parent), m_player(std::make_unique<SignalPlayer>(static_cast<PlayerListener&>(*this))),
      m_noise([this](const PlayerFailure& failure) { noiseFailed(failure); }) {
    // The button never waits for a loop to be made; a noise whose loop was
    // still being made starts later, and the status line follows.
    m_noise.makeLoopsOnWorker();
    m_noise.onStarted([this] { emit noiseChanged(); });
    fVireno = this;
    setObjectName(QStringLiteral("fVireno"));
    // Until FormCreate has run, the manual sliders are not yet locked: the
    // start-up handlers move them one by one.
    m_choices.locked_frequencies = false;
    buildControls();
    bindEvents();
    FormCreate(this);
}

// FormDestroy runs first, while the player, the noise and the child controls all still exist;
// members go after this body and the children later still, in QWidget's destructor. The global is
// cleared only if it names this window, so destroying an older window leaves a newer one's entry
// alone.
TfVireno::~TfVireno() {
    FormDestroy(this);
    if (fVireno == this) fVireno = nullptr;
}

// Creates the controls with their Qt parents, which own them, at fixed pixel positions. Among
// siblings a later one is drawn above an earlier one, so the order of creation is also the
// stacking order until the lower and raise calls near the end change it.
void TfVireno::buildControls() {
    setWindowTitle(QStringLiteral("   K e s t r a n e   V 2.0"));
    // The platform's "MS Sans Serif" is not on a Linux desktop and its bitmap
    // cut is not used where it is. Liberation Sans (fonts-liberation2, installed
    // with the program's dependencies) has Arial's widths, which fit every
    // caption at the platform's 11 pixels; Arial itself next, then DejaVu Sans,
    // which every Debian desktop has but which is wider.
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("DejaVu Sans")});
    font.setStyleHint(QFont::SansSerif);
    // Pixels rather than points: the geometry below is in pixels, and a size in points would
    // change with the screen's resolution and outgrow it.
    font.setPixelSize(11);
    setFont(font);
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, clBlack);
    setPalette(pal);
    setFixedSize(443, 388);
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);

    pnlMain = place(new Panel(this), "pnlMain", 0, 0, 441, 385);

    Label1 = place(new Label(QStringLiteral("to"), pnlMain), "Label1", 240, 252, 25, 13);
    // Keeps the full 25 pixels, so that the word stays centred in the gap between edtF1, which
    // ends at 241, and edtF2, which starts at 264.
    Label1->setFixedSizeMode();
    Label1->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label2 = place(new Label(QStringLiteral(" Hz"), pnlMain), "Label2", 312, 252, 16, 13);
    // At 272, 272 the read-out would lie on the caption of grpOctaveMarkers,
    // which already fills that line; it keeps its left edge and sits in the
    // free strip between that box and gbChirpControl's first control.
    lblFnow = place(new Label(QStringLiteral("fNow Hz"), pnlMain), "lblFnow", 272, kFnowTop, 41, 13);
    gradient = place(new Gradient(pnlMain), "gradient", 1, 9, 439, 368);
    gradient->setColors(clSilver, clCream);
    lblLeftAttn = place(new Label(QStringLiteral("Left Attn"), pnlMain), "lblLeftAttn", 309, 231, 40, 13);

    gbFrequencyRange = place(new RadioGroup(QStringLiteral(" Frequency Range "),
                                            captionsOf(kRangeCaptions),
                                            pnlMain),
                             "gbFrequencyRange", 16, 9, 153, 113);
    grpSweepMode = place(new RadioGroup(QStringLiteral(" Sweep Mode "), captionsOf(kLawCaptions), pnlMain),
                         "grpSweepMode", 192, 8, 129, 57);
    grpSweepSpeed = place(new RadioGroup(QStringLiteral(" Sweep Speed "),
                                         captionsOf(kSpeedCaptions),
                                         pnlMain),
                          "grpSweepSpeed", 187, 72, 97, 137);
    grpSweepSpeed->setToolTip(QStringLiteral(" Changes the time between start and end of sweep "));
    edtF1 = place(new Edit(pnlMain), "edtF1", 192, 248, 49, 21);
    edtF1->setText(QStringLiteral("F1"));
    edtF2 = place(new Edit(pnlMain), "edtF2", 264, 248, 49, 21);
    edtF2->setText(QStringLiteral("F2"));

    grpOctaveMarkers = place(new GroupBox(QStringLiteral(" Half-octave Marker "), pnlMain), "grpOctaveMarkers", 192, 272, 129, 49);
    lblLastMarker = place(new Label(QStringLiteral("Last at:"), grpOctaveMarkers), "lblLastMarker", 80, 20, 35, 13);
    chkOctaveMarker = place(new CheckBox(QStringLiteral("Enabled"), grpOctaveMarkers), "chkOctaveMarker", 8, 16, 65, 25);

    GroupBox1 = place(new GroupBox(QStringLiteral(" Output Level "), pnlMain), "GroupBox1", 335, 8, 97, 225);
    Label3 = place(new Label(QStringLiteral(" dB "), GroupBox1), "Label3", 2, 168, 93, 25);
    Label3->setFixedSizeMode();
    Label3->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    Label3->setTransparent(true);
    Label3->setFontColor(clGreen);
    lblLeftLevel = place(new Label(QStringLiteral("-20"), GroupBox1), "lblLeftLevel", 18, 176, 15, 13);
    lblLeftLevel->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblLeftLevel->setBackgroundColor(palette().color(QPalette::Button));
    lblRightLevel = place(new Label(QStringLiteral("-20"), GroupBox1), "lblRightLevel", 64, 176, 15, 13);
    tkbLeftLevel = place(new TrackBar(GroupBox1), "tkbLeftLevel", 8, 16, 33, 161);
    tkbLeftLevel->setRange(kLevelMin, kLevelMax, kLevelMin);
    tkbLeftLevel->setPageSize(3);
    tkbLeftLevel->setTicks(5, TrackBar::TicksLeft);
    tkbRightLevel = place(new TrackBar(GroupBox1), "tkbRightLevel", 61, 16, 33, 161);
    tkbRightLevel->setRange(kLevelMin, kLevelMax, kStartLevel);
    tkbRightLevel->setPageSize(3);
    tkbRightLevel->setTicks(5, TrackBar::TicksRight);
    chkLeft = place(new CheckBox(QStringLiteral("L"), GroupBox1), "chkLeft", 8, 200, 25, 17);
    chkLeft->setCaptionOnLeft(true);
    chkLeft->setChecked(true);
    chkRight = place(new CheckBox(QStringLiteral("R"), GroupBox1), "chkRight", 64, 200, 25, 17);
    chkRight->setChecked(true);

    grpChannels = place(new RadioGroup(QStringLiteral(" Channels "),
                                       {QStringLiteral("In phase"), QStringLiteral("180° phase"), QStringLiteral("Independent")},
                                       pnlMain),
                        "grpChannels", 336, 248, 97, 73);
    // No handler is bound yet, so this only marks the button; FormCreate sets the index again once
    // the handlers are there.
    grpChannels->setItemIndex(0);

    grpSetFrequency = place(new GroupBox(QStringLiteral(" Manual Frequency "), pnlMain), "grpSetFrequency", 16, 128, 153, 201);
    lblFMaxR = place(new Label(QStringLiteral("00000"), grpSetFrequency), "lblFMaxR", 120, 24, 30, 13);
    lblFMinR = place(new Label(QStringLiteral("00000"), grpSetFrequency), "lblFMinR", 120, 140, 30, 13);
    lblFMaxL = place(new Label(QStringLiteral("00000"), grpSetFrequency), "lblFMaxL", 14, 24, 30, 13);
    lblFMaxL->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblFMinL = place(new Label(QStringLiteral("00000"), grpSetFrequency), "lblFMinL", 13, 140, 30, 13);
    lblFMinL->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblFLeft = place(new Label(QStringLiteral("Hz"), grpSetFrequency), "lblFLeft", 55, 160, 13, 13);
    lblFLeft->setAlignment(Qt::AlignRight | Qt::AlignTop);
    lblFRight = place(new Label(QStringLiteral("Hz"), grpSetFrequency), "lblFRight", 96, 160, 13, 13);
    tkbLeftFrequency = place(new TrackBar(grpSetFrequency), "tkbLeftFrequency", 49, 16, 25, 145);
    tkbRightFrequency = place(new TrackBar(grpSetFrequency), "tkbRightFrequency", 88, 16, 25, 145);
    // Both sliders get the same range and start, so they already agree when the lock below is
    // ticked.
    for (TrackBar* slider : {tkbLeftFrequency, tkbRightFrequency}) {
        slider->setRange(0, 10, 9);
        slider->setLineSize(1);
        slider->setPageSize(2);
        slider->setTicks(0, TrackBar::TicksNone);
    }
    cbLockFreq = place(new CheckBox(QStringLiteral("Lock L + R frequencies"), grpSetFrequency), "cbLockFreq", 8, 180, 137, 17);
    // Ticked before bindEvents, so cbLockFreqClick does not run and the record's
    // locked_frequencies keeps the false that the constructor gave it.
    cbLockFreq->setChecked(true);
    cbLockFreq->setBackgroundColor(clMoneyGreen);
    cbLockFreq->setFontColor(clNavy);

    btnStart = place(new Button(QStringLiteral("&Start"), pnlMain), "btnStart", 16, 344, 65, 25);
    btnExit = place(new Button(QStringLiteral("E&xit"), pnlMain), "btnExit", 96, 344, 65, 25);
    tbLowPower = place(new TrackBar(pnlMain), "tbLowPower", 298, 71, 33, 154);
    tbLowPower->setRange(kScaleMin, kScaleMax, kStartScale);
    tbLowPower->setPageSize(3);
    tbLowPower->setTicks(5, TrackBar::TicksLeft);

    gbChirpControl = place(new GroupBox(QStringLiteral("Chirp Control"), pnlMain), "gbChirpControl", 184, 328, 249, 41);
    lblHzPerSec = place(new Label(QStringLiteral("Hz/Sec"), gbChirpControl), "lblHzPerSec", 128, 16, 37, 13);
    lblChirpCum = place(new Label(QStringLiteral("Cum:"), gbChirpControl), "lblChirpCum", 176, 16, 24, 13);
    // At 11 inside a box whose top is 328, this starts at 339 on the panel, two pixels below
    // lblFnow as placed (324 + 13 = 337). Moving either the box or this control can cover that
    // read-out.
    nsChirp = place(new NumSpin(gbChirpControl), "nsChirp", 56, 11, 65, 22);
    nsChirp->setValue(0.0);
    cbChirp = place(new CheckBox(QStringLiteral("On"), gbChirpControl), "cbChirp", 8, 14, 41, 17);

    btnAddWhiteNoise = place(new Button(QStringLiteral(" Add White Noise"), pnlMain), "btnAddWhiteNoise", 187, 215, 105, 31);
    btnAddWhiteNoise->setBold(true);

    Timer_ = new Timer(this);
    Timer_->setObjectName(QStringLiteral("Timer"));
    timerChirp = new Timer(this);
    timerChirp->setObjectName(QStringLiteral("timerChirp"));

    for (GroupBox* box : {grpOctaveMarkers, GroupBox1, grpSetFrequency, gbChirpControl}) box->setBackgroundColor(clMoneyGreen);
    for (RadioGroup* group : {gbFrequencyRange, grpSweepMode, grpSweepSpeed, grpChannels}) group->setBackgroundColor(clMoneyGreen);

    // A self-sizing label takes its text's size now: the form's sizes are the
    // platform's font's.
    for (Label* label : findChildren<Label*>()) label->adjustBounds();

    // The gradient is the panel's background. The panel's labels are drawn above
    // every other control: transparent, they hide nothing, and lblLeftAttn's
    // first line would otherwise pass under GroupBox1's lower edge.
    gradient->lower();
    for (Label* label : {Label1, Label2, lblFnow, lblLeftAttn}) label->raise();

    buildTabOrder(this);

    m_defaultButton = new DefaultButtonFilter(this, btnStart);
}

// Connects each control to its handler and passes the control itself as the sender, which lets a
// handler bound to two controls tell them apart. The lambdas hold this window's pointer. nsChirp
// is not bound, so changing its value calls no handler from here.
void TfVireno::bindEvents() {
    gbFrequencyRange->onClick = [this] { gbFrequencyRangeClick(gbFrequencyRange); };
    grpSweepMode->onClick = [this] { grpSweepModeClick(grpSweepMode); };
    grpSweepSpeed->onClick = [this] { grpSweepSpeedClick(grpSweepSpeed); };
    edtF1->onChange = [this] { edtF1Change(edtF1); };
    edtF2->onChange = [this] { edtF2Change(edtF2); };
    chkOctaveMarker->onClick = [this] { chkOctaveMarkerClick(chkOctaveMarker); };
    tkbLeftLevel->onChange = [this] { tkbLeftLevelChange(tkbLeftLevel); };
    // The scale slider shares the left level's handler; the right level has one of its own.
    tbLowPower->onChange = [this] { tkbLeftLevelChange(tbLowPower); };
    tkbRightLevel->onChange = [this] { tkbRightLevelChange(tkbRightLevel); };
    chkLeft->onClick = [this] { chkLeftClick(chkLeft); };
    // Both channel boxes share one handler.
    chkRight->onClick = [this] { chkLeftClick(chkRight); };
    grpChannels->onClick = [this] { grpChannelsClick(grpChannels); };
    Timer_->onTimer = [this] { TimerTimer(Timer_); };
    tkbLeftFrequency->onChange = [this] { tkbLeftFrequencyChange(tkbLeftFrequency); };
    tkbRightFrequency->onChange = [this] { tkbRightFrequencyChange(tkbRightFrequency); };
    cbLockFreq->onClick = [this] { cbLockFreqClick(cbLockFreq); };
    // The handler takes the key by non-const reference, so it needs a 16-bit variable of its own
    // to bind to. Whatever it writes there ends with this lambda and does not reach the button.
    btnStart->onKeyDown = [this](int key, Qt::KeyboardModifiers modifiers) {
        std::uint16_t vk = static_cast<std::uint16_t>(key);
        btnStartKeyDown(btnStart, vk, modifiers);
    };
    cbChirp->onClick = [this] { cbChirpClick(cbChirp); };
    timerChirp->onTimer = [this] { timerChirpTimer(timerChirp); };
    btnStart->onClick = [this] { btnStartClick(btnStart); };
    btnExit->onClick = [this] { btnExitClick(btnExit); };
    btnAddWhiteNoise->onClick = [this] { btnAddWhiteNoiseClick(btnAddWhiteNoise); };
}

// Adds six labels, 0 to -25 in steps of 5, to GroupBox1, placed by the left slider's geometry, so
// that slider must already have its final place. The labels are made after buildControls has
// adjusted the others, which is why each is sized here.
void TfVireno::buildAttenuationScale() {
    const int height = tkbLeftLevel->height();
    const int top = tkbLeftLevel->y();
    for (int i = 0; i <= 25; ++i) {
        if (i % 5 != 0) continue;
        auto* label = new Label(QString::number(-i), GroupBox1);
        label->setObjectName(QStringLiteral("lblScale%1").arg(i));
        // Multiplying before the integer division keeps the steps even. With height 161 and top
        // 16, i = 0 gives 24, i = 5 gives 670 / 26 = 25, so 49, and i = 25 gives 3350 / 26 = 128,
        // so 152. Dividing first would give 5 for each step and put the last label at 149.
        const int labelTop = (i * (height - 27)) / 26 + top + 8;
        label->move(0, labelTop);
        label->setFixedSizeMode();
        // As wide as the whole box, so that the centred number falls in the middle, between the
        // sliders.
        label->resize(GroupBox1->width(), label->sizeHint().height());
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setTransparent(true);
        // 0 and -5 are red, -10 is yellow, and -15 to -25 are green.
        label->setFontColor(i <= 5 ? clRed : (i <= 10 ? clYellow : clGreen));
        // Between the two sliders, not over their handles.
        label->lower();
        // Qt shows children along with a parent that is not yet visible, but one added to a
        // visible parent stays hidden without this call.
        label->show();
    }
}

// Called by the constructor after bindEvents, so the changes made here can reach the handlers that
// keep the record of choices. A new start value whose handler has to run belongs here rather than
// in buildControls.
void TfVireno::FormCreate(QObject*) {
    // buildControls gives the two level sliders different starting values, kLevelMin on the left
    // and kStartLevel on the right; from here both stand at kStartLevel.
    tkbLeftLevel->setPosition(kStartLevel);
    tkbRightLevel->setPosition(kStartLevel);
    buildAttenuationScale();
    grpSweepMode->setItemIndex(1);
    gbFrequencyRange->setItemIndex(0);
    grpSweepSpeed->setItemIndex(0);
    grpChannels->setItemIndex(0);
    allocateDeviceMemory();
    // Comes last, when the level sliders, the scale slider and the channel settings all hold their
    // start values.
    UpdateLevels();
}

// Leaves the decision to FormCloseQuery. The flag starts as true, so the window closes unless that
// handler clears it; an ignored event keeps the window open.
void TfVireno::closeEvent(QCloseEvent* event) {
    bool canClose = true;
    FormCloseQuery(this, canClose);
    if (canClose)
        event->accept();
    else
        event->ignore();
}
