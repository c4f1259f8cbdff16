#include "common/AppContext.h"

namespace {
DbDocument* (*&documentFactory())()
{
    static DbDocument* (*make)() = nullptr;
    return make;
}

MvDwgViewCtrl*& appContextView()
{
    static MvDwgViewCtrl* view = nullptr;
    return view;
}

int& workScopes()
{
    static int scopes = 0;
    return scopes;
}

int& sceneHolds()
{
    static int holds = 0;
    return holds;
}

void (*&sceneHoldHandler())(MvDwgViewCtrl*, bool, bool)
{
    static void (*hold)(MvDwgViewCtrl*, bool, bool) = nullptr;
    return hold;
}

size_t (*&scenePrepareHandler())(MvDwgViewCtrl*, size_t)
{
    static size_t (*prepare)(MvDwgViewCtrl*, size_t) = nullptr;
    return prepare;
}

void holdView(MvDwgViewCtrl* view, bool held, bool drawNow = true)
{
    if (view && sceneHoldHandler())
        sceneHoldHandler()(view, held, drawNow);
}
} // namespace

AppContext* AppContext::instance()
{
    static AppContext* ctx = new AppContext;
    return ctx;
}

DbDocument* AppContext::currentDocument() const
{
    static DbDocument* doc = documentFactory() ? documentFactory()() : nullptr;
    return doc;
}

void AppContext::setDocumentFactory(DbDocument* (*make)()) { documentFactory() = make; }

MvDwgViewCtrl* AppContext::view() const { return appContextView(); }

void AppContext::setView(MvDwgViewCtrl* view)
{
    if (view == appContextView())
        return;
    if (sceneHolds() > 0) {
        holdView(appContextView(), false);
        holdView(view, true);
    }
    appContextView() = view;
}

AppContext::SceneHold::SceneHold()
{
    if (sceneHolds()++ == 0)
        holdView(appContextView(), true);
}

AppContext::SceneHold::~SceneHold()
{
    if (--sceneHolds() == 0)
        holdView(appContextView(), false, m_drawNow);
}

size_t AppContext::SceneHold::prepare(size_t most)
{
    MvDwgViewCtrl* view = appContextView();
    return view && scenePrepareHandler() ? scenePrepareHandler()(view, most) : 0;
}

bool AppContext::sceneHeld() const { return sceneHolds() > 0; }

void AppContext::setSceneHoldHandler(void (*hold)(MvDwgViewCtrl*, bool, bool),
                                     size_t (*prepare)(MvDwgViewCtrl*, size_t))
{
    sceneHoldHandler() = hold;
    scenePrepareHandler() = prepare;
}

AppContext::WorkScope::WorkScope() { ++workScopes(); }

AppContext::WorkScope::~WorkScope() { --workScopes(); }

bool AppContext::drawingInWork() const { return workScopes() > 0; }
