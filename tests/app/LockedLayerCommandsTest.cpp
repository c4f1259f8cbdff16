#include "CommandTestSupport.h"

#include "db/DbLayer.h"

using namespace commandtest;

namespace lockedlayercommandstest {

// A line on layer 0 and two on a locked layer, all selected before the command.
class LockedLayerCommands : public CommandTest {
protected:
    void SetUp() override
    {
        CommandTest::SetUp();
        open = shelltest::addLine(database(), 0);
        const cad::db::ObjectId layer =
            document()->dbLayer()->ensureLayer(QStringLiteral("Locked"), QColor(Qt::red), true, false, true);
        for (double x : {20.0, 40.0}) {
            const cad::db::ObjectId id = shelltest::addLine(database(), x);
            id.open<cad::db::Entity>(cad::db::kForWrite)->setLayer(layer);
            locked.push_back(id);
        }
        database()->clearUndo();
        database()->setSaved();
    }
    bool saidLeftOut(qsizetype fromLine) const
    {
        return cmdView()->historyLines().mid(fromLine).contains(QStringLiteral("有 2 个对象位于锁定图层上，已略去。"));
    }
    cad::db::ObjectId open;
    cad::db::ObjectIdArray locked;
};

} // namespace lockedlayercommandstest

using namespace lockedlayercommandstest;

// Every command that changes the selection says how many selected objects it left out
// because their layer is locked, and leaves them as they were.
TEST_F(LockedLayerCommands, EachCommandSaysHowManyItLeftOut)
{
    for (const char* command : {"move", "co", "rotate", "scale", "mirror", "del"}) {
        SCOPED_TRACE(command);
        selectObjects({open, locked[0], locked[1]});
        const qsizetype lines = cmdView()->historyLines().size();
        // The prompts after the selection are cancelled; del asks nothing.
        const bool asks = QLatin1String(command) != QLatin1String("del");
        if (asks)
            runScript({esc()});
        // mirror asks first whether to keep the originals.
        if (QLatin1String(command) == QLatin1String("mirror"))
            onDialog([](QDialog* dialog) { dialog->reject(); });
        typeLine(QString::fromLatin1(command));
        settle();
        EXPECT_FALSE(cmdView()->isPromptWaiting());
        EXPECT_TRUE(saidLeftOut(lines)) << cmdView()->historyLines().mid(lines).join(QLatin1Char('|')).toStdString();
        for (const cad::db::ObjectId& id : locked)
            EXPECT_FALSE(id.isErased());
    }
    // del took the open line only.
    EXPECT_TRUE(open.isErased());
}
