#pragma once

#include "cad/ge/Point3d.h"

#include <QList>
#include <QMainWindow>
#include <QString>
#include <memory>

class LayerComboBox;
class LoopProgress;
class MvCmd;
class MvDocProperty;
class MvDwgViewCtrl;
class QDockWidget;
class QTimer;
class dyaction;

namespace Ui {
class morvaClass;
}

// The main window: menus and toolbars whose actions become commands, the drawing view
// with its command line, the property dock on the left, the layer box, the status bar
// with the cursor position, and the life of the drawing on screen (open, new, save, save
// as, the modified marker, the close question, autosave, recent files, drops). One
// window per process, created by the first instance() call and never deleted.
class morva : public QMainWindow {
    Q_OBJECT
public:
    static morva* instance();
    // True once instance() has made the window.
    static bool exists();
    // Shows the window maximised.
    static void showMainWindow();

    MvDwgViewCtrl* view() const;
    void showPropertyDock(bool show);
    QDockWidget* propertyDock() const;
    MvCmd* dispatcher() const;
    LayerComboBox* layerComboBox() const;
    QTimer* autosaveTimer() const;
    const Ui::morvaClass& form() const;

    // The save question: -1 when none was needed, else 0 (yes), 1 (no) or 2 (cancel). A
    // yes whose save fails or whose file dialog is cancelled counts as cancel.
    int checkSave();
    // The drawing has a file of its own (not none, not the template's).
    bool isNamedFile() const;
    // Changed since it was opened, created or last saved.
    bool isModified() const;
    void setTitle(QString path);
    // The support-folder name of the current unnamed drawing's autosave file: made once
    // per drawing, unique in the folder.
    QString autosaveFileName();
    // The support-folder name of the recovery copy autosave writes for a drawing it may not
    // write in place (repaired from a damaged file, or its file changed by someone else).
    QString recoveryFileName();
    // "morva   -  ": what the title shows before the drawing's path.
    static QString titlePrefix();
    // The autosave period of the settings: "savetime" minutes within 1 to 120, 5 when it
    // is not a number.
    static int autosaveMinutes();
    static constexpr int kMinSaveMinutes = 1;
    static constexpr int kMaxSaveMinutes = 120;
    // For tests: the length of an autosave minute in milliseconds.
    static void setAutosaveMinuteLength(int ms);
    // Why the last save failed, in the user's words; empty after a success.
    QString lastSaveFailure() const;

signals:
    void onOpenDb();

public slots:
    // Opens a drawing (asks for the file when path is empty); true when it is open afterwards.
    // While a prompt waits or a command runs, that is cancelled first and the drawing is
    // opened (or made, for newDb) once it has unwound; false is returned then.
    bool open(QString path);
    bool open();
    // The first drawing: the file given at start, or a new drawing when there is none or it
    // cannot be opened.
    void openAtStart(const QString& path);
    // A new drawing from the template; false when none was made.
    bool newDb();
    // Saves in place, or asks for a name when the drawing has none; true when written.
    bool save();
    bool saveAs(QString path);
    bool saveAs();
    void backup();
    void cleanBackup();
    // Re-arms or stops the autosave timer from the settings ("savetime" minutes, at most 120).
    void resetTime();

private slots:
    void timeout();

protected slots:
    void mousePosChanged(cad::ge::Point3d pt);
    void onCheckModify();
    void lastOpen();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    morva();
    ~morva() override;

    // Binds the document's new drawing to the view and tells the window's parts.
    void showNewDrawing(const QString& title);
    void recordRecentFile(const QString& path);
    // Writes the drawing to path; the first write of a session over a file that was there
    // keeps that file beside it as <name>.bak.
    // False when the original could not be kept (the reason is the save's failure); a
    // backup is recorded as made only once it is complete.
    bool writeDrawing(const QString& path);
    bool keepOriginal(const QString& path);
    // The writes that follow move progress (the backup first, then the drawing's write);
    // nullptr: none does.
    void followSave(LoopProgress* progress);
    // "save file error!" with the reason.
    void showSaveFailure();
    static int& minuteMs();
    bool isViewBusy() const;
    bool autosaveMustWait() const;
    // The drawing's file differs from what this session last read or wrote there.
    bool changedOnDisk(const QString& path) const;
    // 0 overwrite, 1 save as, 2 cancel.
    int askChangedOnDisk(const QString& path);
    // After a refused save question the drawing stayed: say that autosave leaves it alone.
    void tellRefusedChangesStay();
    void runPendingAutosave();
    static QString droppedDwgPath(const class QMimeData* data);

    struct Private;
    std::unique_ptr<Private> d;
};
