#pragma once
// The progress bar that paints its percentage.  Drawing goes to the presenter as text and
// percentage; the bar redraws only when its width in whole pixels changes.
#include <string>

class CTextProgressCtrl {
public:
    void SetRange(int minimum, int maximum) {
        m_min = minimum;
        m_max = maximum;
    }
    // The old position; -1 when the control has no window.
    int SetPos(int pos);
    int GetPos() const { return m_pos; }
    void SetWindowText(const std::string& text);
    const std::string& WindowText() const { return m_text; }
    // The control's window (its client width in pixels); 0 detaches it.
    void Attach(int clientWidth) {
        m_clientWidth = clientWidth;
        m_barWidth = -1;
    }
    int Redraws() const { return m_redraws; }
    // What OnPaint writes over the bar: the window text, or the percentage.
    std::string PaintedText() const;

private:
    void Redraw();

    int m_min = 0, m_max = 100, m_pos = 0;
    int m_clientWidth = 0;  // 0: no window
    int m_barWidth = -1;
    int m_redraws = 0;
    std::string m_text;
};
