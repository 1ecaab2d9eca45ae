#include "ui/KvVuGroup.h"

#include "toolkit/host/SHostWnd.h"
#include "ui/KvVumeter.h"

namespace pd7 {

// The meters are children and go right after this; resting them is all
// that is left to do (the host drops its frame client by itself).
KvVuGroup::~KvVuGroup() { ZeroMeters(); }

void KvVuGroup::OnInitFinished()
{
    m_meters.clear();
    for (const auto& child : m_children)
        if (child->IsClass("kvvumeter"))
            if (auto* meter = dynamic_cast<KvVumeter*>(child.get())) m_meters.push_back(meter);
    m_levels.assign(m_meters.size(), 0);
}

void KvVuGroup::Start()
{
    m_countdown = kRunningPeriodMs;
    m_started = true;
    if (SHostWnd* host = GetHost()) host->StartFrames(this);
}

void KvVuGroup::Stop()
{
    ZeroMeters();
    m_started = false;
    if (SHostWnd* host = GetHost()) host->StopFrames(this);
}

void KvVuGroup::ZeroMeters()
{
    for (KvVumeter* meter : m_meters) meter->SetValue(0);
}

void KvVuGroup::OnNextFrame()
{
    m_countdown -= kFrameMs;
    if (m_countdown > 0) return;
    if (m_source && m_source->IsRunning()) {
        int filled = m_source->FillLevels(m_levels);
        for (int i = 0; i < filled && i < static_cast<int>(m_meters.size()); ++i) m_meters[i]->SetValue(m_levels[i]);
        m_countdown = kRunningPeriodMs;
    } else {
        ZeroMeters();
        m_countdown = kIdlePeriodMs;
    }
}

} // namespace pd7
