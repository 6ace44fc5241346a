#include "ui/MainForm.h"

#include "part/Part.h"
#include "ui/Controls.h"
#include "ui/ElidedLabel.h"
#include "ui/LogDelegate.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <cstring>
#include <type_traits>

namespace ui {

namespace {

using controls::named;

// The form being built and its controls: every control whose name is a
// session text or button goes into the typed arrays as it is made.
struct Form {
    QWidget& widget;
    MainControls& c;
};

template <class W>
W* control(Form& form, const char* name, W* w)
{
    named(&form.widget, name, w);
    for (int i = 0; i < session::TextCount; ++i)
        if (std::strcmp(session::TextNames[i], name) == 0)
            form.c.text[i] = w;
    if constexpr (std::is_base_of_v<QAbstractButton, W>) {
        for (int i = 0; i < session::ButtonCount; ++i)
            if (std::strcmp(session::ButtonNames[i], name) == 0)
                form.c.button[i] = w;
    }
    return w;
}

QLabel* label(Form& form, const char* name, const char* text = "")
{
    auto* l = control(form, name, new QLabel(QString::fromLatin1(text)));
    l->setTextFormat(Qt::PlainText);  // file names are shown as they are
    return l;
}

QPushButton* button(Form& form, const char* name, const char* text)
{
    return control(form, name, new QPushButton(QString::fromLatin1(text)));
}

// A file path: elided in the middle, so it never widens the window.
ElidedLabel* pathLabel(Form& form, const char* name) { return control(form, name, new ElidedLabel); }

void makeBold(QWidget* w, int growBy = 0)
{
    QFont f = w->font();
    f.setBold(true);
    if (growBy != 0)
        f.setPointSize(f.pointSize() + growBy);
    w->setFont(f);
}

QLabel* heading(Form& form, const char* name, const char* text)
{
    QLabel* l = label(form, name, text);
    makeBold(l);
    return l;
}

QFrame* rule(Form& form, const char* name)
{
    auto* f = control(form, name, new QFrame);
    f->setFrameShape(QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    f->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return f;
}

QLineEdit* field(Form& form, const char* name)
{
    auto* e = control(form, name, new QLineEdit);
    e->setMaximumWidth(90);
    return e;
}

// An editable drop-down list: typed text stays in the field and never
// becomes an item, and nothing is completed behind the user's back.
QComboBox* combo(Form& form, const char* name, const QStringList& items)
{
    auto* c = control(form, name, new QComboBox);
    c->setEditable(true);
    c->setInsertPolicy(QComboBox::NoInsert);
    c->setCompleter(nullptr);
    c->addItems(items);
    c->setMinimumContentsLength(6);
    return c;
}

}  // namespace

int listHeight(const QListWidget* l, int lines)
{
    return lines * (l->fontMetrics().lineSpacing() + 2) + 2 * l->frameWidth() + 4;
}

namespace {

// A list `linesHigh` lines high where the window has the room, down to
// `fewest` lines on a small screen.
QListWidget* list(Form& form, const char* name, int linesHigh, int fewest)
{
    auto* l = control(form, name, new QListWidget);
    l->setUniformItemSizes(true);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setMinimumHeight(listHeight(l, fewest));
    l->setMaximumHeight(listHeight(l, linesHigh));
    return l;
}

// The status log: two lines at the least, and all the height the window
// has beyond what the other groups take, which lets it give way first on a
// small screen; long lines wrap instead of scrolling sideways.
class LogList final : public QListWidget {
public:
    QSize sizeHint() const override { return {QListWidget::sizeHint().width(), minimumHeight()}; }
};

QListWidget* logList(Form& form)
{
    auto* l = control(form, "List", new LogList);
    l->setSelectionMode(QAbstractItemView::SingleSelection);
    l->setWordWrap(true);
    l->setTextElideMode(Qt::ElideNone);
    l->setResizeMode(QListView::Adjust);
    l->setItemDelegate(new LogDelegate(l));
    l->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    l->setMinimumHeight(listHeight(l, LogLinesAtLeast));
    l->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    return l;
}

// A heading followed by the controls of its line and a rule to the right edge.
QHBoxLayout* headingRow(std::initializer_list<QWidget*> widgets)
{
    auto* row = new QHBoxLayout;
    for (QWidget* w : widgets)
        row->addWidget(w);
    return row;
}

// The lines of one group stand close together, so that the window fits a
// netbook's screen (1024x600); the groups keep the layout's spacing.
constexpr int LineSpacing = 3;

QVBoxLayout* groupColumn()
{
    auto* group = new QVBoxLayout;
    group->setSpacing(LineSpacing);
    return group;
}

QGridLayout* groupGrid()
{
    auto* grid = new QGridLayout;
    grid->setVerticalSpacing(LineSpacing);
    return grid;
}

// Groups, top to bottom.

QLayout* topRow(Form& form)
{
    QPushButton* wiz = button(form, "btnWiz", "1 Step - Download Wizard ");
    QPushButton* exit = button(form, "btnExit", "Exit Utility");
    form.c.btnWiz = wiz;
    form.c.btnExit = exit;
    makeBold(wiz, 3);
    makeBold(exit, 3);
    auto* row = new QHBoxLayout;
    row->addWidget(wiz);
    row->addStretch();
    // The part, one item per row of the part table, for the wizard and the
    // steps alike; the line of the port and the clock has no room for it on
    // a small screen, and this one no height to give.
    row->addWidget(label(form, "Label32", "Part"));
    form.c.cmbPart = control(form, "cmbPart", new QComboBox);
    for (const part::Part& p : part::Parts)
        form.c.cmbPart->addItem(QString::fromLatin1(p.name));
    row->addWidget(form.c.cmbPart);
    row->addWidget(exit);
    return row;
}

QLayout* step1(Form& form)
{
    auto* group = groupColumn();
    group->addLayout(headingRow({heading(form, "Label6", "Step 1 - Open Communications:"), rule(form, "Line1")}));
    QLabel* secure = label(form, "lblSecure");
    makeBold(secure, 3);
    auto* row = new QHBoxLayout;
    row->addWidget(label(form, "Label1", "Serial Port"));
    form.c.cmbSer = combo(form, "cmbSer", {});
    form.c.btnComm = button(form, "btnComm", "");
    row->addWidget(form.c.cmbSer);
    row->addWidget(form.c.btnComm);
    row->addWidget(secure);
    // A programmed, secured part opens with its file's code, without an erase.
    form.c.chkFileCode = control(form, "chkFileCode", new QCheckBox(QStringLiteral("Code from file")));
    form.c.chkFileCode->setToolTip(
        QStringLiteral("Open the port with the security code at $FFF6-$FFFD of the download file instead of eight $FF, "
                       "so that a part programmed with it can be verified or read without an erase"));
    row->addWidget(form.c.chkFileCode);
    row->addStretch();
    // The target's clock: the monitor's line runs at OSC1 / the divide.
    row->addWidget(label(form, "Label30", "OSC1"));
    form.c.txtClock = field(form, "txtClock");
    form.c.txtClock->setMinimumWidth(form.c.txtClock->fontMetrics().horizontalAdvance(QStringLiteral("7.3728 MHz"))
                                     + 12);
    row->addWidget(form.c.txtClock);
    row->addWidget(label(form, "Label31", "Divide"));
    form.c.cmbDivide = control(form, "cmbDivide", new QComboBox);
    form.c.cmbDivide->addItems({QStringLiteral("512"), QStringLiteral("1024")});
    row->addWidget(form.c.cmbDivide);
    group->addLayout(row);
    return group;
}

QLayout* step2(Form& form)
{
    auto* group = groupColumn();
    group->addLayout(headingRow({heading(form, "Label7", "Step 2 - Download and run Alogrythm:"),
                                 label(form, "Label11", "Status"), label(form, "lblAlogStat"), rule(form, "Line2")}));
    auto* row = new QHBoxLayout;
    row->addWidget(button(form, "btnAlog", "Download and Run Algorithm (Steps: abc)"));
    row->addWidget(pathLabel(form, "lblFilename"), 1);
    form.c.btnAlogChoose = button(form, "btnAlogChoose", "<- Choose Algorithm");
    row->addWidget(form.c.btnAlogChoose);
    form.c.chkClassic = control(form, "chkClassic", new QCheckBox(QStringLiteral("Classic frames")));
    row->addWidget(form.c.chkClassic);
    group->addLayout(row);

    struct SubStep {
        const char* label;
        const char* caption;
        const char* button;
        const char* buttonCaption;
    };
    // clang-format off
    static constexpr SubStep subSteps[] = {
        {"Label17", "Step 2a", "btnDownloadAlog", "Download Algorithm"},
        {"Label18", "Step 2b", "btnStack", "Show Stack/Set Stack"},
        {"Label19", "Step 2c", "btnRunAlog", "Run Algorithm"},
    };
    // clang-format on
    auto* grid = groupGrid();
    int column = 0;
    for (const SubStep& s : subSteps) {
        grid->addWidget(label(form, s.label, s.caption), 0, column);
        grid->addWidget(button(form, s.button, s.buttonCaption), 1, column);
        ++column;
    }
    grid->setColumnStretch(column, 1);
    group->addLayout(grid);
    return group;
}

QLayout* step3(Form& form)
{
    auto* group = groupColumn();
    QHBoxLayout* head = headingRow({heading(form, "Label15", "Step 3 - Handshake/Dump"), label(form, "lblHandOK")});
    head->addStretch();
    group->addLayout(head);
    auto* row = new QHBoxLayout;
    row->addWidget(button(form, "btnHand", "Handshake/Dump"));
    row->addWidget(label(form, "Label13", "At Addr:"));
    row->addWidget(field(form, "txtHandAdr"));
    row->addStretch();
    group->addLayout(row);
    auto* dump = new QHBoxLayout;
    dump->addWidget(label(form, "Label16", "Dump Data"), 0, Qt::AlignTop);
    form.c.lstDump = list(form, "lstDump", 4, 2);
    dump->addWidget(form.c.lstDump, 1);
    group->addLayout(dump);
    return group;
}

QLayout* step4(Form& form)
{
    auto* group = groupColumn();
    group->addLayout(headingRow({heading(form, "Label8", "Step 4 - Erase/Download and Program"), rule(form, "Line3")}));
    ElidedLabel* file = pathLabel(form, "txtDownFile");
    file->setFrameShape(QFrame::StyledPanel);
    file->setFrameShadow(QFrame::Sunken);
    file->setMinimumWidth(320);
    auto* grid = groupGrid();
    grid->addWidget(button(form, "btnErase", "Erase Flash"), 0, 0);
    grid->addWidget(label(form, "Label9", "Download File:"), 0, 1);
    grid->addWidget(button(form, "btnDownUSer", "Download User Program"), 1, 0);
    grid->addWidget(file, 1, 1);
    form.c.Command1 = button(form, "Command1", "<- Choose Download File");
    grid->addWidget(form.c.Command1, 1, 2);
    grid->addWidget(button(form, "btnVerify", "Verify Program"), 2, 0);
    grid->addWidget(label(form, "lblVfy"), 2, 1);
    form.c.btnReadFile = button(form, "btnReadFile", "Read Flash to File ...");
    grid->addWidget(form.c.btnReadFile, 2, 2);
    group->addLayout(grid);
    return group;
}

QLayout* monitorUtilities(Form& form)
{
    auto* group = groupColumn();
    group->addLayout(headingRow({heading(form, "Label10", "Monitor Utilities"), rule(form, "Line4")}));
    auto* grid = groupGrid();
    grid->addWidget(button(form, "btnWrite", "Write Data ->"), 0, 0);
    grid->addWidget(label(form, "Label4", "Data"), 0, 1);
    grid->addWidget(field(form, "txtDat"), 0, 2);
    grid->addWidget(button(form, "btnRead", "Dump Data"), 1, 0);
    grid->addWidget(label(form, "Label2", "Address:"), 1, 1);
    grid->addWidget(field(form, "txtAddrs"), 1, 2);
    grid->addWidget(label(form, "Label5", "Bytes:"), 1, 3);
    grid->addWidget(combo(form, "cmbBytes", {"1", "16", "32", "48", "64"}), 1, 4);
    grid->setColumnStretch(5, 1);
    group->addLayout(grid);
    return group;
}

QLayout* bottomRow(Form& form)
{
    auto* frame = control(form, "Frame1", new QGroupBox(QStringLiteral("Status Level")));
    auto* options = new QHBoxLayout(frame);
    options->setContentsMargins(8, 2, 8, 2);
    const char* const levels[][2] = {{"opt1", "None"}, {"opt2", "Normal"}, {"opt3", "All"}};
    for (std::size_t i = 0; i < form.c.opt.size(); ++i) {
        form.c.opt[i] = control(form, levels[i][0], new QRadioButton(QString::fromLatin1(levels[i][1])));
        options->addWidget(form.c.opt[i]);
    }

    auto* line = new QHBoxLayout;
    line->addWidget(label(form, "Label12", "Progress:"));
    line->addWidget(label(form, "lblProg"));
    line->addWidget(label(form, "Label14", "%...  Address:"));
    line->addWidget(label(form, "lblAddr"));
    line->addStretch();
    QProgressBar* bar = control(form, "ProgressBar1", controls::progressBar(&form.widget, "ProgressBar1"));
    bar->setTextVisible(false);
    form.c.ProgressBar1 = bar;
    form.c.btnStop = button(form, "btnStop", "Stop");
    auto* barRow = new QHBoxLayout;
    barRow->addWidget(bar, 1);
    barRow->addWidget(form.c.btnStop);
    auto* progress = new QVBoxLayout;
    progress->addLayout(line);
    progress->addLayout(barRow);

    auto* row = new QHBoxLayout;
    row->addWidget(frame);
    row->addLayout(progress, 1);
    return row;
}

}  // namespace

MainControls buildMainForm(QWidget& widget)
{
    MainControls c;
    Form form{widget, c};
    auto* column = new QVBoxLayout(&form.widget);
    column->setContentsMargins(9, 6, 9, 6);
    column->addLayout(topRow(form));
    column->addLayout(step1(form));
    column->addLayout(step2(form));
    column->addLayout(step3(form));
    column->addLayout(step4(form));
    column->addLayout(monitorUtilities(form));
    c.List = logList(form);
    column->addWidget(c.List, 1);
    column->addLayout(bottomRow(form));
    return c;
}

}  // namespace ui
