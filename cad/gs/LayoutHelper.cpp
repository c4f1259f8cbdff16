#include "cad/gs/LayoutHelper.h"

#include "cad/db/BlockTable.h"
#include "cad/db/ContextForDbDatabase.h"
#include "cad/db/Database.h"
#include "cad/db/Layout.h"
#include "cad/db/SymbolTables.h"
#include "cad/gs/detail/DrawTables.h"

#include <cmath>

namespace cad::gs {

void LayoutHelper::makeViewActive(View* view)
{
    for (int i = 0; i < numViews(); ++i)
        if (viewAt(i) == view)
            m_active = view;
}

void setViewFromViewData(View& view, const ge::Point3d& target, const ge::Vector3d& viewDirection, double twist,
                         const ge::Point2d& center, double width, double height)
{
    ge::Vector3d dir = viewDirection.isZeroLength() ? ge::Vector3d::kZAxis() : viewDirection.normal();
    ge::Vector3d up;
    if (dir.isParallelTo(ge::Vector3d::kZAxis()))
        up = ge::Vector3d::kYAxis();
    else
        up = (ge::Vector3d::kZAxis() - dir * dir.z).normal();
    if (twist != 0.0)
        up = up.rotateBy(-twist, dir);
    // The centre is given in display coordinates: relative to the target, on the eye plane.
    ge::Vector3d x = up.crossProduct(dir).normal();
    ge::Point3d t = target + x * center.x + up * center.y;
    view.setView(t + dir, t, up, std::fabs(width) > 0.0 ? std::fabs(width) : 1.0,
                 std::fabs(height) > 0.0 ? std::fabs(height) : 1.0);
}

RefPtr<LayoutHelper> setupLayoutViews(const db::ObjectId& layoutId, Device* device, gi::ContextForDbDatabase* context)
{
    if (!device || !context || !context->database())
        return RefPtr<LayoutHelper>();
    db::Database* db = context->database();
    RefPtr<LayoutHelper> helper(new LayoutHelper());
    helper->m_device = device;
    helper->m_context = context;
    helper->m_layout = layoutId;
    db::ObjectId block = db->getModelSpaceId();
    if (db::ObjectPtr<db::Layout> layout = layoutId.tryOpen<db::Layout>(db::kForRead)) {
        block = layout->getBlockTableRecordId();
        helper->m_modelLayout = layout->isModelLayout();
    }
    helper->m_block = block;
    helper->m_model = Model::create(kMain);
    helper->m_model->setDatabase(db, context);

    device->eraseAllViews();
    RefPtr<View> view = device->createView();
    device->addView(view.get());
    view->add(block, helper->m_model.get());
    bool lwdisplay = helper->m_model->tables() && helper->m_model->tables()->lwdisplay();
    view->setLineweightDisplay(lwdisplay || context->isPlotGeneration());

    bool viewSet = false;
    if (helper->m_modelLayout) {
        if (db::ObjectPtr<db::ViewportTable> vpt = db->getViewportTableId().tryOpen<db::ViewportTable>(db::kForRead)) {
            db::ObjectId vpId = vpt->getAt(QStringLiteral("*Active"));
            if (db::ObjectPtr<db::ViewportTableRecord> vp = vpId.tryOpen<db::ViewportTableRecord>(db::kForRead)) {
                const db::ViewData& v = vp->view();
                setViewFromViewData(*view, v.target, v.viewDirection, v.viewTwist, v.center, v.width, v.height);
                view->setViewportObjectId(vpId);
                viewSet = true;
            }
        }
    }
    if (!viewSet)
        view->setView(ge::Point3d(0, 0, 1), ge::Point3d(), ge::Vector3d::kYAxis(), 297.0, 210.0);
    helper->m_active = view;
    return helper;
}

RefPtr<LayoutHelper> setupActiveLayoutViews(Device* device, gi::ContextForDbDatabase* context)
{
    if (!context || !context->database())
        return RefPtr<LayoutHelper>();
    db::Database* db = context->database();
    db::ObjectId block = db->getTILEMODE() ? db->getModelSpaceId() : db->getPaperSpaceId();
    db::ObjectId layout;
    if (db::ObjectPtr<db::BlockTableRecord> btr = block.tryOpen<db::BlockTableRecord>(db::kForRead))
        layout = btr->getLayoutId();
    return setupLayoutViews(layout, device, context);
}

} // namespace cad::gs
