/*
 * Keeps the booth style sheet, the current booth number and a list of texts in one shared
 * instance, and moves them to and from a dictionary of the drawing. A reactor ties this to the
 * document: opening loads all three, undo and redo read the sheet and the list again, and saving
 * writes the number. The instance holds the state of one document at a time, so loadStyles must
 * run when another drawing is to be used.
 */
#include "booth/ExhStyleMan.h"

#include "booth/BoothDocument.h"
#include "booth/DbReactorLumo.h"
#include "common/AppPaths.h"
#include "db/DbDict.h"
#include "db/DbDocument.h"

#include <QDebug>
#include <limits>

namespace exhstyleman_detail {

// Drawings store their data under these keys, so changing one would make the values in existing
// drawings unfindable.
const QString kStyleKey = QStringLiteral("lumo_style");
const QString kNumberKey = QStringLiteral("lumo_num");
const QString kHallKey = QStringLiteral("lumo_we");

DbDocument* documentOr(DbDocument* doc) { return doc ? doc : boothDocument(); }

// Index of the first digit of the trailing digit run; the length when there is none.
qsizetype trailingDigits(const QString& text)
{
    // Gives 1 for "A12", 0 for "12", and the length itself for "A" or an empty text.
    qsizetype k = text.size();
    while (k > 0 && text.at(k - 1).isDigit())
        --k;
    return k;
}

// The digits as a decimal number; 0 when they do not fit an int.
int digitsValue(QStringView digits)
{
    qint64 n = 0;
    for (const QChar c : digits) {
        n = n * 10 + c.digitValue();
        // Checked after each digit, so the 64-bit sum cannot overflow however long the run is.
        // "2147483648" is one above the int limit and gives 0, the same as a real zero.
        if (n > std::numeric_limits<int>::max())
            return 0;
    }
    return int(n);
}

bool readSheet(CXMLSS& sheet, const QString& text)
{
    return !text.isEmpty() && sheet.fromXmlString(text) && !sheet.empty();
}

bool readSheetFile(CXMLSS& sheet, const QString& path) { return sheet.loadFile(path) && !sheet.empty(); }

} // namespace exhstyleman_detail

using namespace exhstyleman_detail;

ExhStyleMan::ExhStyleMan() : m_weList(kHallKey) {}

ExhStyleMan* ExhStyleMan::instance()
{
    // Never deleted, so it remains usable while other static objects are being destroyed.
    static ExhStyleMan* man = new ExhStyleMan;
    return man;
}

const QString& ExhStyleMan::dictName()
{
    static const QString name = QStringLiteral("morva");
    return name;
}

CXMLSS* ExhStyleMan::styleSheet() { return instance(); }

QString ExhStyleMan::currentNumber() { return instance()->m_number; }

void ExhStyleMan::setCurrentNumber(const QString& number) { instance()->m_number = number; }

DictStringList& ExhStyleMan::weList() { return instance()->m_weList; }

ExhMan& ExhStyleMan::exhMan()
{
    ExhStyleMan* man = instance();
    // Before the first load the manager works on the current document.
    if (!man->m_exhMan.getDocument())
        man->m_exhMan.setDocument(boothDocument());
    return man->m_exhMan;
}

void ExhStyleMan::loadSheet(const QString& text)
{
    // The drawing's sheet, else the support folder's, else the one built in: a sheet
    // with no style counts as unreadable, and the previous drawing's styles never stay.
    CXMLSS sheet;
    // The support file is read only when the drawing's text fails. Everything goes into a local
    // sheet first, so a failed attempt leaves nothing in the instance.
    if (!readSheet(sheet, text) && !readSheetFile(sheet, supportFilePath(QStringLiteral("config/style.xml")))) {
        qWarning() << "booth styles: neither the drawing nor config/style.xml holds a readable style sheet;"
                      " the built-in sheet is used";
        if (!readSheetFile(sheet, QStringLiteral(":/config/style.xml")))
            sheet.clear();
    }
    // The cast assigns the sheet part alone; the number, the list and the manager stay as they
    // are.
    static_cast<CXMLSS&>(*this) = sheet;
    // Remembers the drawing's text even when a fallback sheet was used. reloadChanged compares
    // against it and so does not reload for as long as the drawing still holds the same unreadable
    // text.
    m_storedSheet = text;
}

void ExhStyleMan::loadStyles(DbDocument* doc)
{
    doc = documentOr(doc);
    ExhStyleMan* man = instance();
    man->loadSheet(doc->dbDict()->getString(dictName(), kStyleKey, QString()));
    man->m_weList.load(doc);
    man->m_number = doc->dbDict()->getString(dictName(), kNumberKey, QString());
    man->m_exhMan.setDocument(doc);
}

bool ExhStyleMan::saveStyle(const QString& text, DbDocument* doc)
{
    if (!documentOr(doc)->dbDict()->setString(dictName(), kStyleKey, text))
        return false;
    // Updated only after a successful write. The text is not parsed here, and reloadChanged will
    // then see no difference, so the sheet in memory must already match it.
    instance()->m_storedSheet = text;
    return true;
}

// Rereads the list and the sheet, but not the current number. The result speaks of the sheet
// alone: a changed list is taken over and false still returned.
bool ExhStyleMan::reloadChanged(DbDocument* doc)
{
    doc = documentOr(doc);
    ExhStyleMan* man = instance();
    const QString halls = doc->dbDict()->getString(dictName(), kHallKey, QString());
    if (halls != man->m_weList.join())
        man->m_weList.split(halls);
    const QString text = doc->dbDict()->getString(dictName(), kStyleKey, QString());
    if (text == man->m_storedSheet)
        return false;
    man->loadSheet(text);
    return true;
}

bool ExhStyleMan::saveNumber(DbDocument* doc)
{
    return documentOr(doc)->dbDict()->setString(dictName(), kNumberKey, instance()->m_number);
}

// "A012" gives "A" and 12, so leading zeros are lost; numberAfter keeps them. Without trailing
// digits both outputs stay untouched.
bool ExhStyleMan::splitNumber(const QString& text, QString& prefix, int& number)
{
    const qsizetype start = trailingDigits(text);
    if (start == text.size())
        return false;
    prefix = text.left(start);
    number = digitsValue(QStringView(text).mid(start));
    return true;
}

QString ExhStyleMan::numberAfter(const QString& text)
{
    const qsizetype start = trailingDigits(text);
    if (start == text.size())
        return text;
    // The digit run plus one as text: any length, the width kept, each digit in the
    // script it was typed in; a carry out of the first digit adds a one of its script.
    QString next = text;
    // Adds one from the right as on paper: "A09" turns its 9 into 0 and its 0 into 1, giving
    // "A10".
    qsizetype i = next.size() - 1;
    for (; i >= start; --i) {
        const char16_t zero = char16_t(next.at(i).unicode() - next.at(i).digitValue());
        if (next.at(i).digitValue() < 9) {
            next[i] = QChar(char16_t(next.at(i).unicode() + 1));
            return next;
        }
        next[i] = QChar(zero);
    }
    // Reached only when all digits were nines and are now zeros, so the first one supplies the
    // zero of its script: "A99" has become "A00" and ends as "A100".
    const char16_t zero = next.at(start).unicode();
    next.insert(start, QChar(char16_t(zero + 1)));
    return next;
}

QString ExhStyleMan::nextNumber(const QString& text)
{
    const QString source = text.isEmpty() ? instance()->m_number : text;
    // A text that cannot be counted up is returned unchanged and does not replace the stored
    // number.
    if (source.isEmpty() || trailingDigits(source) == source.size())
        return source;
    const QString next = numberAfter(source);
    // Advances the number in memory, so repeated calls with an empty text go from "A1" to "A2" to
    // "A3". The drawing gets it only through saveNumber.
    instance()->m_number = next;
    return next;
}

void DictStringList::load(DbDocument* doc)
{
    split(documentOr(doc)->dbDict()->getString(ExhStyleMan::dictName(), m_key, QString()));
}

void DictStringList::save(DbDocument* doc) const
{
    documentOr(doc)->dbDict()->setString(ExhStyleMan::dictName(), m_key, join());
}

QString DictStringList::join() const { return QStringList::join(QLatin1Char('\n')); }

void DictStringList::split(const QString& text)
{
    // Assigns the base list and leaves m_key alone. Keeping empty parts lets join() give back the
    // same text, which reloadChanged needs for its comparison; an empty text becomes one empty
    // entry. Entries must not contain a line break.
    QStringList::operator=(text.split(QLatin1Char('\n'), Qt::KeepEmptyParts));
}

// Unregisters from the database, which would otherwise keep a pointer to a deleted observer.
DbReactorLumo::~DbReactorLumo() { watch(nullptr); }

void DbReactorLumo::afterOpen()
{
    const cad::db::DatabasePtr db = document ? document->database() : cad::db::DatabasePtr();
    watch(db.get());
    ExhStyleMan::loadStyles(document);
}

void DbReactorLumo::watch(cad::db::Database* db)
{
    // Keeps the reactor from registering twice when the same database is opened again.
    if (db == m_watched)
        return;
    if (m_watched)
        m_watched->removeObserver(this);
    m_watched = db;
    if (m_watched)
        m_watched->addObserver(this);
}

void DbReactorLumo::undoRedoDone(const cad::db::Database* db)
{
    // Only while the document still shows the drawing this reactor watches.
    if (document && document->database().get() == db)
        ExhStyleMan::reloadChanged(document);
}

void DbReactorLumo::databaseGoodbye(const cad::db::Database* db)
{
    // The database is going away, so the pointer is dropped and a later watch() will not call
    // removeObserver on it.
    if (db == m_watched)
        m_watched = nullptr;
}

void DbReactorLumo::beforeSave() { ExhStyleMan::saveNumber(document); }

void registerBoothReactors()
{
    DbDocument::addStartupReactor([]() -> DbReactor* { return new DbReactorLumo; });
}

namespace {
// Its initialiser registers the reactor during static initialisation; the comma expression only
// supplies a value for the constant.
[[maybe_unused]] const bool boothReactorsRegistered = (registerBoothReactors(), true);
}
