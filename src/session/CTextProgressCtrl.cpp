/*
 * Tracks a position and reports its percentage to the presenter. Attach must supply a width first,
 * since SetPos ignores new positions without one.
 */
#include "session/CTextProgressCtrl.h"

#include <cstdio>

#include "platform/Presenter.h"

int CTextProgressCtrl::SetPos(int pos) {
    if (m_clientWidth == 0) return -1;
    int old = m_pos;
    m_pos = pos;
    int width = 0;
    if (m_max > m_min) width = static_cast<int>(double(pos - m_min) / double(m_max - m_min) * m_clientWidth);
    // On a bar 50 pixels wide with range 0 to 100, positions 50 and 51 both give 25 pixels, so the
    // second draws nothing. Attach sets -1, which forces the first draw even at width 0.
    if (width != m_barWidth) {
        m_barWidth = width;
        Redraw();
    }
    return old;
}

void CTextProgressCtrl::SetWindowText(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    if (m_clientWidth != 0) Redraw();
}

std::string CTextProgressCtrl::PaintedText() const {
    if (!m_text.empty()) return m_text;
    double fraction = m_max > m_min ? double(m_pos - m_min) / double(m_max - m_min) : 0.0;
    char buffer[16];
    snprintf(buffer, sizeof buffer, "%d%%", static_cast<int>(fraction * 100));
    return buffer;
}

void CTextProgressCtrl::Redraw() {
    ++m_redraws;
    if (m_max <= m_min) return;
    int percent = static_cast<int>(double(m_pos - m_min) / double(m_max - m_min) * 100);
    CurrentPresenter()->ProgressPercent(percent);
}
