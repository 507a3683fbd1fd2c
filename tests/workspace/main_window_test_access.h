#pragma once
// Reaches the main window's own routines and values where a test drives a step
// directly (a timer tick, the tray, a rename without the editor) or looks at
// the open engine; the window keeps them to itself.

#include "workspace/main_window.h"

struct TForm1TestAccess {
    static pv::TDV* dv(const TForm1& w) { return w.dv(); }
    static void reload(TForm1& w) { w.reload(); }
    static bool renameDirect(TForm1& w, const QString& name) { return w.renameDirect(name); }

    static void sbmenuClick(TForm1& w, int n) { w.sbmenuClick(n); }
    static void Timer1Timer(TForm1& w) { w.Timer1Timer(); }
    static void Timer2Timer(TForm1& w) { w.Timer2Timer(); }
    static int menuHover(const TForm1& w) { return w.menuHover; }
    static void clearmenu(TForm1& w) { w.clearmenu(); }

    static void minimizeToTray(TForm1& w) { w.minimizeToTray(); }
    static void traymenu1Click(TForm1& w) { w.traymenu1Click(); }
    static QString trayTip(const TForm1& w) { return w.trayTip(); }
    static void Image_normalClick(TForm1& w) { w.Image_normalClick(); }
    static void Image_maxClick(TForm1& w) { w.Image_maxClick(); }
};
