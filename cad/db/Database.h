#pragma once

#include "cad/RefPtr.h"
#include "cad/cm/Color.h"
#include "cad/db/DatabaseReactor.h"
#include "cad/db/HostAppServices.h"
#include "cad/db/IdMapping.h"
#include "cad/db/Object.h"
#include "cad/db/ObjectId.h"
#include "cad/db/ResBuf.h"
#include "cad/db/detail/StubTable.h"
#include "cad/ge/Extents3d.h"
#include "cad/ge/Point3d.h"
#include "cad/text/FontLookup.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace cad::db {

class DatabaseReactor;
class DatabaseObserver;
class Object;

namespace detail {
struct IdStub;
struct DatabaseAnchor;
class UndoManager;
} // namespace detail

// Objects every database has, by role.
enum class WellKnown {
    BlockTable,
    LayerTable,
    TextStyleTable,
    LinetypeTable,
    ViewTable,
    UcsTable,
    ViewportTable,
    RegAppTable,
    DimStyleTable,
    NamedObjectsDictionary,
    ModelSpace,
    PaperSpace,
    LayerZero,
    LayerDefpoints,
    LinetypeByLayer,
    LinetypeByBlock,
    LinetypeContinuous,
    TextStyleStandard,
    DimStyleStandard,
    Count
};

enum DuplicateLinetypeLoading { kDltNotApplicable = 0, kDltIgnore = 1, kDltReplace = 2 };

// Told how far an undo, a redo or the roll-back of a cancelled command has come (the
// program shows progress and holds its views meanwhile). The work cannot be stopped.
class UndoProgress {
public:
    enum class Kind { Undo, Redo, RollBack };
    virtual ~UndoProgress() = default;
    // The work has total changes to take back or put again.
    virtual void begin(Kind kind, size_t total) = 0;
    // done of them are over (called after each).
    virtual void step(size_t done) = 0;
    // The work is over, the reactors told; whatever happened (also after an error).
    virtual void end() = 0;
};

// A drawing database: objects by handle, symbol tables, dictionaries, header
// variables, undo, reactors. Shared and reference counted (DatabasePtr). Its texts find
// their fonts through it (its host services and its file's folder).
class Database : public RefCounted, public text::FontLookup {
public:
    // A new database; with buildDefaults the standard tables, records, layouts and
    // dictionaries exist (layer "0", linetypes ByBlock/ByLayer/Continuous, text and
    // dimension style "Standard", regapp "ACAD", model and paper space).
    static DatabasePtr create(bool buildDefaults = true, MeasurementValue measurement = kEnglish,
                              HostAppServices* services = nullptr);

    HostAppServices* appServices() const { return m_services; }

    // --- Objects and handles ---
    // Id of a handle; with createIfNotFound an id without an object is made (forward references of readers).
    ObjectId getObjectId(const Handle& handle, bool createIfNotFound = false);
    // Adds a new object; it takes the given handle or the next free one (HANDSEED).
    // With notify false (file readers) no notification is scheduled and no undo is recorded.
    ObjectId addObject(const ObjectPtr<Object>& obj, const ObjectId& owner = ObjectId(), Handle handle = Handle(),
                       bool notify = true);
    Handle handseed() const { return m_handseed; }
    // Sets HANDSEED; it never goes below one more than the largest handle in use.
    void setHandseed(const Handle& h);
    size_t numObjects() const;
    // Makes room for n handles up to maxHandle, so that adding them does not regrow the
    // handle table (readers, from a file's object map and handle seed).
    void reserveHandles(size_t n, uint64_t maxHandle) { m_stubs.reserve(n, maxHandle); }
    // Every object (erased ones included), in handle order.
    void forEachObject(const std::function<void(Object*)>& fn) const;
    // Frees an erased object for good: its ids read as invalid afterwards. Clears undo and redo.
    bool destroyErased(const ObjectId& id);
    // Objects every drawing needs (tables, the named-objects dictionary, layer "0", the
    // linetypes ByBlock, ByLayer and Continuous, model and paper space, the Standard styles)
    // and the current layer, linetype, text and dimension style cannot be erased.
    bool isEraseProtected(const ObjectId& id) const;
    // Layer "0", the three standard linetypes and the two spaces keep their names.
    bool isRenameProtected(const ObjectId& id) const;

    // --- Well-known objects ---
    ObjectId wellKnownId(WellKnown which) const { return m_wellKnown[size_t(which)]; }
    void setWellKnownId(WellKnown which, const ObjectId& id) { m_wellKnown[size_t(which)] = id; }
    ObjectId getBlockTableId() const { return wellKnownId(WellKnown::BlockTable); }
    ObjectId getLayerTableId() const { return wellKnownId(WellKnown::LayerTable); }
    ObjectId getTextStyleTableId() const { return wellKnownId(WellKnown::TextStyleTable); }
    ObjectId getLinetypeTableId() const { return wellKnownId(WellKnown::LinetypeTable); }
    ObjectId getViewTableId() const { return wellKnownId(WellKnown::ViewTable); }
    ObjectId getUCSTableId() const { return wellKnownId(WellKnown::UcsTable); }
    ObjectId getViewportTableId() const { return wellKnownId(WellKnown::ViewportTable); }
    ObjectId getRegAppTableId() const { return wellKnownId(WellKnown::RegAppTable); }
    ObjectId getDimStyleTableId() const { return wellKnownId(WellKnown::DimStyleTable); }
    ObjectId getNamedObjectsDictionaryId() const { return wellKnownId(WellKnown::NamedObjectsDictionary); }
    ObjectId getModelSpaceId() const { return wellKnownId(WellKnown::ModelSpace); }
    ObjectId getPaperSpaceId() const { return wellKnownId(WellKnown::PaperSpace); }
    ObjectId getLayerZeroId() const { return wellKnownId(WellKnown::LayerZero); }
    ObjectId getLayerDefpointsId(bool createIfNotFound = false);
    ObjectId getLinetypeByLayerId() const { return wellKnownId(WellKnown::LinetypeByLayer); }
    ObjectId getLinetypeByBlockId() const { return wellKnownId(WellKnown::LinetypeByBlock); }
    ObjectId getLinetypeContinuousId() const { return wellKnownId(WellKnown::LinetypeContinuous); }
    ObjectId getTextStyleStandardId() const { return wellKnownId(WellKnown::TextStyleStandard); }
    ObjectId getDimStyleStandardId() const { return wellKnownId(WellKnown::DimStyleStandard); }
    // Entries of the named-objects dictionary, made when missing and asked for.
    ObjectId getGroupDictionaryId(bool createIfNotFound = true);
    ObjectId getLayoutDictionaryId(bool createIfNotFound = true);
    ObjectId namedDictionaryEntry(const QString& name, bool createIfNotFound);

    // --- Header variables ---
    // Any header variable by name (case-insensitive); an empty ResBuf when not set.
    ResBuf getSysVar(const QString& name) const;
    void setSysVar(const QString& name, const ResBuf& value);
    // Sets the variables a file gives, as setSysVar would but without undo or notices: for
    // a reader filling a new database. The names are upper case, sorted and each once.
    void setSysVarsRead(std::vector<std::pair<QString, ResBuf>>&& vars);
    bool hasSysVar(const QString& name) const;
    const std::map<QString, ResBuf>& sysVars() const { return m_header; }

    ObjectId getCLAYER() const;
    void setCLAYER(const ObjectId& layer);
    ObjectId getCELTYPE() const;
    void setCELTYPE(const ObjectId& lt);
    cm::Color getCECOLOR() const;
    void setCECOLOR(const cm::Color& c);
    int getCELWEIGHT() const;
    double getCELTSCALE() const;
    ObjectId getTEXTSTYLE() const;
    void setTEXTSTYLE(const ObjectId& id);
    ObjectId getDIMSTYLE() const;
    void setDIMSTYLE(const ObjectId& id);
    double getTEXTSIZE() const;
    double getLTSCALE() const;
    bool getTILEMODE() const;
    void setTILEMODE(bool on);
    MeasurementValue getMEASUREMENT() const;
    void setMEASUREMENT(MeasurementValue m);
    int getINSUNITS() const;
    void setINSUNITS(int units);
    int getPDMODE() const;
    double getPDSIZE() const;
    bool getMIRRTEXT() const;
    ge::Point3d getINSBASE() const;
    void setINSBASE(const ge::Point3d& p);
    ge::Point3d getEXTMIN() const;
    ge::Point3d getEXTMAX() const;
    void setEXTMIN(const ge::Point3d& p);
    void setEXTMAX(const ge::Point3d& p);
    // EXTMIN and EXTMAX as a save records them (an invalid box: none): not a change of the
    // drawing, no undo step, no reactor told.
    void recordExtents(const ge::Extents3d& extents);
    ge::Point3d getUCSORG() const;
    ge::Vector3d getUCSXDIR() const;
    ge::Vector3d getUCSYDIR() const;
    ge::Point3d getPUCSORG() const;
    ge::Vector3d getPUCSXDIR() const;
    ge::Vector3d getPUCSYDIR() const;
    // Code page of pre-2007 strings, e.g. "ANSI_936".
    QString getDWGCODEPAGE() const;
    void setDWGCODEPAGE(const QString& cp);

    // --- File ---
    const QString& getFilename() const { return m_filename; }
    void setFilename(const QString& path) { m_filename = path; }
    // Version code of the file the database was read from ("AC1018"), empty for new ones.
    const QString& originalFileVersion() const { return m_originalVersion; }
    void setOriginalFileVersion(const QString& v) { m_originalVersion = v; }
    // Preview image of the file, as stored (type byte and data), empty when none.
    const QByteArray& previewImage() const { return m_preview; }
    void setPreviewImage(const QByteArray& data) { m_preview = data; }
    // What reading the file had to leave aside: objects whose data could not be read (kept
    // as unreadable records or left out) and damaged optional sections. Empty after a clean
    // read and for new drawings.
    struct ReadDamage {
        int unreadableObjects = 0;               // kept as records of their kind, written back as read
        std::vector<uint64_t> unreadableHandles; // their handles, in the order read
        int skippedObjects = 0;                  // left out
        int partlyRead = 0;                      // values out of range, records that end early: read in part
        QStringList skippedSections;
        QStringList warnings;   // one line per damaged object or section, in English (the first 100)
        int warningCount = 0;   // the lines noted, also those beyond the first 100
        QStringList repairs;    // what was made anew (a table, model space, layer "0"), in English
        bool truncated = false; // the file ends early: what lay beyond the cut is missing
        bool isEmpty() const
        {
            return unreadableObjects == 0 && skippedObjects == 0 && skippedSections.isEmpty() && warnings.isEmpty()
                   && repairs.isEmpty() && !truncated;
        }
        // Objects, sections or structure were lost or made anew: the drawing is not the file.
        bool repaired() const
        {
            return skippedObjects > 0 || !skippedSections.isEmpty() || !repairs.isEmpty() || truncated;
        }
    };
    const ReadDamage& readDamage() const { return m_readDamage; }
    void setReadDamage(const ReadDamage& damage) { m_readDamage = damage; }
    // Writes the database as DWG (AC1021), atomically, through the registered file format.
    void writeFile(const QString& path);

    // --- Fonts (text::FontLookup) ---
    QString findFontFile(const QString& fileName) const override;
    QString fontCodePage() const override { return getDWGCODEPAGE(); }
    const void* fontSearchHost() const override { return m_services; }
    const QString& fontSearchFile() const override { return m_filename; }

    // --- Reactors ---
    void addReactor(DatabaseReactor* reactor);
    void removeReactor(DatabaseReactor* reactor);
    bool hasReactor(DatabaseReactor* reactor) const;
    void addObserver(DatabaseObserver* observer);
    void removeObserver(DatabaseObserver* observer);

    // --- Undo ---
    // Undo works in records: every change (objects created, modified or erased, header
    // variables) goes into the current record; startUndoRecord sets a mark that begins the
    // next one.
    // Starts a new undo record (a mark); a record without changes is reused.
    void startUndoRecord();
    // Undoes the last record that holds changes; records without changes after it are
    // dropped. With recording disabled (the roll-back of a cancelled command) a trailing
    // record without changes is dropped and nothing else happens, so a command that changed
    // nothing never undoes the one before it; a record rolled back is gone (no redo).
    void undo();
    void redo();
    // True when a record with changes exists.
    bool hasUndo() const;
    bool hasRedo() const;
    // Drops the last record when it holds no changes.
    void closeUndoRecord();
    void disableUndoRecording(bool disable);
    bool isUndoRecordingDisabled() const;
    bool isUndoing() const;
    void clearUndo();
    // The records a change dropped from the redo stack (and the objects whose creation they
    // hold) wait to be freed: at most `most` of their entries are freed now; answers whether
    // any wait still (the host frees them in parts while idle; clearUndo frees them all).
    bool freeDroppedRedo(size_t most);
    bool hasDroppedRedo() const;
    // The process-wide receiver of undo and redo progress (null: none; the default).
    static void setUndoProgress(UndoProgress* progress);
    static UndoProgress* undoProgress();
    // True when the database changed since it was opened, created or saved.
    bool isModified() const;
    // The current state counts as saved.
    void setSaved();

    // --- Copying ---
    // Clones the objects (with what they own) into ownerId's container of this database.
    void deepCloneObjects(const ObjectIdArray& ids, const ObjectId& ownerId, IdMapping& mapping,
                          bool deferXlation = false);
    // Clones objects of this database into another (mapping.destDb(), or ownerId's
    // database), with the records and blocks they depend on.
    void wblockCloneObjects(const ObjectIdArray& ids, const ObjectId& ownerId, IdMapping& mapping,
                            DuplicateRecordCloning drc, bool deferXlation = false);
    // XData applications whose one string names another object by its handle text (how
    // a program ties its objects together). Every clone rewrites such a text to the
    // handle of the named object's counterpart in the destination (its clone, or the
    // record it was mapped to); in a clone into another database a name of an object
    // that was not mapped is dropped (the application's XData is removed from the clone).
    // Null (the default): XData is copied as it is.
    using XDataReferenceTest = bool (*)(const QString& regappName);
    static void setXDataReferenceTest(XDataReferenceTest test);
    static XDataReferenceTest xDataReferenceTest();
    // Makes a block of this database from the source's model space (base point: the source's
    // INSBASE); returns the new block record's id.
    ObjectId insert(const QString& blockName, Database* source, bool preserveSourceDatabase = true);

    // --- Linetypes ---
    // Loads linetypes from a .lin file ("*" loads all). Existing linetypes are kept; the
    // others are added.
    void loadLineTypeFile(const QString& ltName, const QString& filename,
                          DuplicateLinetypeLoading dlt = kDltNotApplicable, int encoding = 0);

    // --- Internal (objects, undo and notifications) ---
    detail::UndoManager& undoManager() { return *m_undo; }
    const RefPtr<detail::DatabaseAnchor>& anchor() const { return m_anchor; }
    void notifyOpenedForModify(Object* obj);
    void notifyAppendedOrModified(Object* obj, bool appended);
    void notifyErased(Object* obj, bool erased);
    void notifyObservers(const Object* obj, ChangeKind kind);
    void notifyUndoRedoDone();
    void recordModification(Object* obj);

    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

protected:
    explicit Database(HostAppServices* services);
    ~Database() override;

private:
    friend class detail::UndoManager;
    void buildDefaults(MeasurementValue measurement);
    // An erased object that nothing holds open can be freed; destroy frees it.
    bool canDestroy(const ObjectId& id) const;
    void destroy(const ObjectId& id);
    void headerWillChange(const QString& name);
    void headerChanged(const QString& name);
    template <class F>
    void forEachReactor(F&& fn);
    template <class F>
    void forEachObserver(F&& fn);

    HostAppServices* m_services;
    RefPtr<detail::DatabaseAnchor> m_anchor;
    detail::StubTable m_stubs;
    Handle m_handseed{1};
    ObjectId m_wellKnown[size_t(WellKnown::Count)];
    std::map<QString, ResBuf> m_header;
    QString m_filename;
    QString m_originalVersion;
    QByteArray m_preview;
    ReadDamage m_readDamage;
    std::vector<DatabaseReactor*> m_reactors;
    std::vector<DatabaseObserver*> m_observers;
    int m_notifyDepth = 0;
    int m_observerDepth = 0;
    std::unique_ptr<detail::UndoManager> m_undo;
};

} // namespace cad::db
