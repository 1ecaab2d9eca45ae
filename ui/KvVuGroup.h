#pragma once
// "kvvugroup": a group of level meters (its "kvvumeter" children, in child
// order) fed from a level source. Started, it asks the source for levels
// every 100 ms of the host's frame timeline while the source runs, and
// rests the meters at 0 (asking again every 2 s) while it does not.
#include "toolkit/controls/SWindow.h"

#include <memory>
#include <span>
#include <vector>

namespace pd7 {

class KvVumeter;

class IVuLevelSource {
public:
    virtual ~IVuLevelSource() = default;
    virtual bool IsRunning() const = 0;
    // Fills up to levels.size() levels; returns how many it filled.
    virtual int FillLevels(std::span<int> levels) = 0;
};

class KvVuGroup : public SWindow {
public:
    static constexpr int kFrameMs = 10;
    static constexpr int kRunningPeriodMs = 100;
    static constexpr int kIdlePeriodMs = 2000;

    ~KvVuGroup() override;
    void OnInitFinished() override;
    void OnNextFrame() override;

    void SetSource(std::shared_ptr<IVuLevelSource> source) { m_source = std::move(source); }
    void Start();
    void Stop();
    bool IsStarted() const { return m_started; }
    const std::vector<KvVumeter*>& Meters() const { return m_meters; }

private:
    void ZeroMeters();

    std::vector<KvVumeter*> m_meters; // children, not owned
    std::vector<int> m_levels;
    std::shared_ptr<IVuLevelSource> m_source;
    int m_countdown = 0;
    bool m_started = false;
};

} // namespace pd7
