/*
 * Draws a device's views with OpenGL in two passes. update() makes sure the context's resources
 * exist, brings a framebuffer object holding the scene up to date, then copies that image to the
 * widget and draws the overlays over it. During the first pass scrollScene() can move the kept
 * image instead of having it drawn anew. The resources belong to one context: releaseGL() drops
 * them, and the next update() builds them again and invalidates what was drawn.
 */
#include "cad/gs/qt/GLDevice.h"

#include "cad/gs/qt/GLCanvas.h"
#include "cad/gs/qt/GLKeptVertices.h"

#include <QDebug>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QOpenGLFunctions>
#include <QOpenGLShaderProgram>
#include <QOpenGLWidget>

namespace cad::gs {

namespace gldevice_impl {

// uShift is added before scaling, so it is in the same units as aPos; vertices already in a buffer
// can thus be drawn elsewhere without being rewritten.
const char* const kVertexShader = R"(
attribute vec2 aPos;
attribute vec4 aColor;
attribute vec2 aUv;
uniform vec2 uScale;
uniform vec2 uOffset;
uniform vec2 uShift;
varying vec4 vColor;
varying vec2 vUv;
void main()
{
    gl_Position = vec4((aPos + uShift) * uScale + uOffset, 0.0, 1.0);
    vColor = aColor;
    vUv = aUv;
}
)";

// Mode 1 copies the texture's colour and forces it opaque; mode 2 also keeps its alpha, scaled by
// the vertex's. Otherwise the red channel is coverage: vertex alpha 0.5 on a texel of 0.5 gives
// 0.25, and a white texel leaves the colour unchanged.
const char* const kFragmentShader = R"(
uniform sampler2D uTex;
uniform int uMode;
varying vec4 vColor;
varying vec2 vUv;
void main()
{
    if (uMode == 1)
        gl_FragColor = vec4(texture2D(uTex, vUv).rgb, 1.0);
    else if (uMode == 2)
        gl_FragColor = texture2D(uTex, vUv) * vec4(1.0, 1.0, 1.0, vColor.a);
    else
        gl_FragColor = vec4(vColor.rgb, vColor.a * texture2D(uTex, vUv).r);
}
)";

} // namespace gldevice_impl

using namespace gldevice_impl;

struct GLDevice::Resources {
    QOpenGLContext* context = nullptr;
    QOpenGLFunctions* gl = nullptr;
    std::unique_ptr<QOpenGLShaderProgram> program;
    std::unique_ptr<glcanvas::GlyphAtlas> atlas;
    std::unique_ptr<QOpenGLFramebufferObject> scene;
    std::unique_ptr<QOpenGLFramebufferObject> spare; // the scene moved, for pans
    GLuint vbo = 0;
    std::vector<glcanvas::Vertex> vertices;
    std::unique_ptr<glcanvas::KeptVertices> kept;
    std::unique_ptr<glcanvas::PictureTextures> pictures;
};

RefPtr<GLDevice> GLDevice::create(QOpenGLWidget* widget) { return RefPtr<GLDevice>(new GLDevice(widget)); }

GLDevice::GLDevice(QOpenGLWidget* widget) : m_widget(widget), m_guard(std::make_unique<QObject>())
{
    QPointer<QOpenGLWidget> w(widget);
    // The callback holds a QPointer rather than the raw widget, so a request made after the widget
    // is destroyed does nothing.
    setRedrawRequest([w]() {
        if (w)
            w->update();
    });
}

GLDevice::~GLDevice()
{
    if (m_gl && m_widget && m_widget->context()) {
        m_widget->makeCurrent();
        releaseGL();
        m_widget->doneCurrent();
    }
}

void GLDevice::releaseGL()
{
    if (!m_gl)
        return;
    // Object names belong to their own context; deleting them with another one current could hit
    // unrelated objects.
    if (QOpenGLContext::currentContext() == m_gl->context) {
        if (m_gl->atlas)
            m_gl->atlas->release();
        if (m_gl->kept)
            m_gl->kept->release();
        if (m_gl->pictures)
            m_gl->pictures->release();
        if (m_gl->vbo)
            m_gl->gl->glDeleteBuffers(1, &m_gl->vbo);
        m_gl->scene.reset();
        m_gl->spare.reset();
        m_gl->program.reset();
    }
    m_gl.reset();
    invalidate();
}

bool GLDevice::initialize()
{
    QOpenGLContext* ctx = QOpenGLContext::currentContext();
    if (!ctx)
        return false;
    if (m_gl && m_gl->context == ctx)
        return true;
    m_gl.reset();
    auto r = std::make_unique<Resources>();
    r->context = ctx;
    r->gl = ctx->functions();
    r->program = std::make_unique<QOpenGLShaderProgram>();
    // Desktop OpenGL gets a version line, while OpenGL ES needs a default float precision in
    // fragment shaders; the shader text itself suits both.
    QByteArray prefix = ctx->isOpenGLES() ? QByteArray("precision mediump float;\n") : QByteArray("#version 120\n");
    if (!r->program->addShaderFromSourceCode(QOpenGLShader::Vertex, prefix + kVertexShader)
        || !r->program->addShaderFromSourceCode(QOpenGLShader::Fragment, prefix + kFragmentShader)
        || !r->program->link()) {
        qWarning() << "graphics: OpenGL shaders failed:" << r->program->log();
        return false;
    }
    r->gl->glGenBuffers(1, &r->vbo);
    r->atlas = std::make_unique<glcanvas::GlyphAtlas>(r->gl);
    r->kept = std::make_unique<glcanvas::KeptVertices>(r->gl);
    r->pictures = std::make_unique<glcanvas::PictureTextures>(r->gl);
    // Stored after the shaders have linked: a failed build leaves m_gl null, so update() draws
    // nothing and tries again next time.
    m_gl = std::move(r);
    if (m_guard)
        QObject::connect(ctx, &QOpenGLContext::aboutToBeDestroyed, m_guard.get(), [this]() { releaseGL(); });
    invalidate();
    return true;
}

void GLDevice::update()
{
    if (!m_widget || !initialize())
        return;
    int w = width(), h = height();
    if (w <= 0 || h <= 0)
        return;
    double ratio = m_widget->devicePixelRatioF();
    QSize fbSize(int(std::lround(w * ratio)), int(std::lround(h * ratio)));
    QOpenGLFunctions* gl = m_gl->gl;
    if (!m_gl->scene || m_gl->scene->size() != fbSize) {
        m_gl->scene.reset();
        if (QOpenGLFramebufferObject::hasOpenGLFramebufferObjects())
            m_gl->scene = std::make_unique<QOpenGLFramebufferObject>(fbSize, QOpenGLFramebufferObject::NoAttachment);
        if (m_gl->scene && !m_gl->scene->isValid())
            m_gl->scene.reset();
        // With no usable framebuffer object this branch runs at each update, so the fallback below
        // starts from an invalidated scene every time.
        invalidate();
    }
    if (!m_gl->scene) {
        // Without framebuffer objects the whole scene is drawn into the window every time.
        gl->glBindFramebuffer(GL_FRAMEBUFFER, m_widget->defaultFramebufferObject());
        gl->glViewport(0, 0, fbSize.width(), fbSize.height());
        glcanvas::GLCanvas canvas(gl, m_gl->program.get(), m_gl->vbo, m_gl->atlas.get(), w, h, ratio, m_gl->vertices,
                                  m_gl->kept.get());
        canvas.setPictureTextures(m_gl->pictures.get());
        m_lastRects = renderViews(&canvas, &canvas, true);
        return;
    }
    // The scene: what is invalid, into the kept framebuffer.
    m_gl->scene->bind();
    gl->glViewport(0, 0, fbSize.width(), fbSize.height());
    {
        glcanvas::GLCanvas canvas(gl, m_gl->program.get(), m_gl->vbo, m_gl->atlas.get(), w, h, ratio, m_gl->vertices,
                                  m_gl->kept.get());
        canvas.setPictureTextures(m_gl->pictures.get());
        // scrollScene() draws through this canvas, which lives on the stack, so the pointer is
        // cleared once renderViews() returns.
        m_sceneCanvas = &canvas;
        m_lastRects = renderViews(&canvas, nullptr, false);
        m_sceneCanvas = nullptr;
    }
    // The window: the scene, then the overlays.
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_widget->defaultFramebufferObject());
    gl->glViewport(0, 0, fbSize.width(), fbSize.height());
    {
        glcanvas::GLCanvas canvas(gl, m_gl->program.get(), m_gl->vbo, m_gl->atlas.get(), w, h, ratio, m_gl->vertices);
        canvas.setPictureTextures(m_gl->pictures.get());
        canvas.drawTexture(m_gl->scene->texture());
        renderViews(nullptr, &canvas, false);
    }
}

bool GLDevice::scrollScene(const QRect& area, const QPoint& shift)
{
    if (!m_gl || !m_gl->scene || !m_sceneCanvas || !m_widget)
        return false;
    // Whole pixels of the framebuffer only.
    double ratio = m_widget->devicePixelRatioF();
    auto whole = [](double v) { return std::fabs(v - std::round(v)) < 1e-6; };
    // At a ratio of 1.5 a shift of 2 is 3 framebuffer pixels and passes; a shift of 1 is 1.5 and
    // is refused.
    if (!whole(shift.x() * ratio) || !whole(shift.y() * ratio))
        return false;
    QSize size = m_gl->scene->size();
    if (!m_gl->spare || m_gl->spare->size() != size) {
        m_gl->spare = std::make_unique<QOpenGLFramebufferObject>(size, QOpenGLFramebufferObject::NoAttachment);
        if (!m_gl->spare->isValid()) {
            m_gl->spare.reset();
            return false;
        }
    }
    m_gl->spare->bind();
    m_gl->gl->glViewport(0, 0, size.width(), size.height());
    QRect all(0, 0, width(), height());
    // The spare's content is stale, so the scene is first copied unmoved to fill what lies outside
    // the area; with nothing outside, that copy is skipped.
    if (!area.contains(all))
        m_sceneCanvas->drawTexture(m_gl->scene->texture());
    m_sceneCanvas->drawTexture(m_gl->scene->texture(), shift, &area);
    // The spare is still bound, so after the swap the rest of the scene pass draws into the moved
    // image; the former scene becomes the target of the next scroll.
    std::swap(m_gl->scene, m_gl->spare);
    return true;
}

} // namespace cad::gs
