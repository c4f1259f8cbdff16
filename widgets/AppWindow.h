#pragma once

class QMainWindow;
class QMenuBar;

// The main window, for the dialogs and prompts that open over it.
class AppWindow {
public:
    // The main window, once it has registered itself (null before and after it is gone).
    static QMainWindow* mainWindow();
    static void setMainWindow(QMainWindow* window);
    static QMenuBar* menuBar();
};
