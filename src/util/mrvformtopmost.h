#pragma once

class QWidget;

// Stacking of two top-level windows (each call changes only the z-order; a null window is skipped):
// stayOnTop with mode 0: second released, then first on top; mode 1: second on top, then first
// released; other modes: nothing. Without stayOnTop both are released.
void setOrderFormTopMost(QWidget *first, QWidget *second, int mode, bool stayOnTop);
// The same operation under the names the conditional-order window and the main window use.
void setConditionFormTopMost(QWidget *first, QWidget *second, int mode, bool stayOnTop);
void setFormPairTopMost(QWidget *first, QWidget *second, int mode, bool stayOnTop);
