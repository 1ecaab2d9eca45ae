/*
 * Keeps a copy of the sound server's output list up to date over a PulseAudio connection with its
 * own loop thread. Outputs connects when needed and waits for the first list; on the loop thread,
 * a ready connection or a change event leads to Ask, whose answers pass through OnSink and
 * OnServer to Publish. The list and its flags cross threads under m_mutex. A lost connection is
 * replaced by the next call to Outputs.
 */
#include "player/OutputList.h"

#include "platform/DebugOutput.h"
#include "player/SoundLibraries.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <map>

namespace pd7 {

// The prefix goes first because from_chars does not accept it. Eight hex digits are the most that
// fit 32 bits, and the whole text must be used up: "0x00ff" matches 255, "ffz" does not.
bool MatchesUsbId(std::string_view value, int id)
{
    if (value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X')) value.remove_prefix(2);
    if (value.empty() || value.size() > 8) return false;
    unsigned parsed = 0;
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed, 16);
    return ec == std::errc{} && end == value.data() + value.size() && parsed == (static_cast<unsigned>(id) & 0xFFFFu);
}

// Equal descriptions are told apart by a running number. With "Speakers" at index 3 and 7, the
// second is "Speakers (2)"; if it is the default and the order is DefaultFirst, it comes first as
// plain "Speakers" and the other gets the number. An unknown sink gives an empty name.
std::string SdlDeviceName(const std::vector<SoundOutput>& outputs, std::string_view sink, SdlListOrder order)
{
    std::vector<const SoundOutput*> inOrder;
    for (const SoundOutput& o : outputs) inOrder.push_back(&o);
    std::sort(inOrder.begin(), inOrder.end(), [](auto* a, auto* b) { return a->index < b->index; });
    if (order == SdlListOrder::DefaultFirst)
        std::stable_partition(inOrder.begin(), inOrder.end(), [](auto* o) { return o->isDefault; });
    std::map<std::string, int> seen;
    for (const SoundOutput* o : inOrder) {
        const int n = ++seen[o->description];
        if (o->name == sink) return n == 1 ? o->description : o->description + " (" + std::to_string(n) + ")";
    }
    return {};
}

// One connection to the server and the loop thread that serves it. Every
// callback runs on that thread; the list is handed over under the owner's
// mutex.
struct OutputList::Connection {
    OutputList& owner;
    const SoundLibraries& sl;
    pa_threaded_mainloop* loop = nullptr;
    pa_context* context = nullptr;
    // Loop thread only: the answer being gathered, and whether the server
    // changed again while it was asked.
    std::vector<SoundOutput> pending;
    // Stays true through both requests, sinks and server, so that an event in between cannot make
    // Ask clear a half-gathered list.
    bool asking = false;
    bool askAgain = false;

    Connection(OutputList& o, const SoundLibraries& l) : owner(o), sl(l) {}
    ~Connection()
    {
        if (!loop) return;
        // Stopping joins the loop thread: no callback runs after this.
        if (context) {
            sl.threaded_mainloop_lock(loop);
            // Detached before disconnecting, or the deliberate disconnect would reach OnState and
            // be recorded as a failure.
            sl.context_set_state_callback(context, nullptr, nullptr);
            sl.context_set_subscribe_callback(context, nullptr, nullptr);
            sl.context_disconnect(context);
            sl.threaded_mainloop_unlock(loop);
        }
        sl.threaded_mainloop_stop(loop);
        if (context) sl.context_unref(context);
        sl.threaded_mainloop_free(loop);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // True means just that the loop runs; whether a server answers is learnt in OnState.
    // PA_CONTEXT_NOAUTOSPAWN keeps the library from launching a server itself.
    bool Start(const char* appName)
    {
        loop = sl.threaded_mainloop_new();
        if (!loop) return false;
        context = sl.context_new(sl.threaded_mainloop_get_api(loop), appName);
        if (!context) return false;
        sl.context_set_state_callback(context, &Connection::OnState, this);
        if (sl.context_connect(context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) return false;
        return sl.threaded_mainloop_start(loop) >= 0;
    }

    void Ask()
    {
        if (asking) {
            askAgain = true;
            return;
        }
        pending.clear();
        if (pa_operation* op = sl.context_get_sink_info_list(context, &Connection::OnSink, this)) {
            asking = true;
            sl.operation_unref(op);
        }
    }

    static void OnState(pa_context* c, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        const pa_context_state_t state = self->sl.context_get_state(c);
        if (state == PA_CONTEXT_READY) {
            // Subscribed before the first Ask, so a change during that request still triggers
            // another.
            self->sl.context_set_subscribe_callback(c, &Connection::OnEvent, self);
            if (pa_operation* op = self->sl.context_subscribe(
                    c, static_cast<pa_subscription_mask_t>(PA_SUBSCRIPTION_MASK_SINK | PA_SUBSCRIPTION_MASK_SERVER),
                    nullptr, nullptr))
                self->sl.operation_unref(op);
            self->Ask();
        } else if (!PA_CONTEXT_IS_GOOD(state)) {
            // Whoever waits in Outputs is woken to give up at once. The connection is left in
            // place for Connect to remove, as its destructor would join the very thread this runs
            // on.
            std::lock_guard lock(self->owner.m_mutex);
            self->owner.m_failed = true;
            self->owner.m_listed = false;
            self->owner.m_outputs.clear();
            ++self->owner.m_changes;
            self->owner.m_changed.notify_all();
        }
    }

    static void OnEvent(pa_context*, pa_subscription_event_type_t, std::uint32_t, void* data)
    {
        static_cast<Connection*>(data)->Ask();
    }

    // Called once per output with info set, then a last time without it: eol above 0 ends the
    // list, below 0 reports an error, which leaves the previously published list standing.
    static void OnSink(pa_context*, const pa_sink_info* info, int eol, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        if (info) {
            SoundOutput o;
            o.name = info->name ? info->name : "";
            o.description = info->description && *info->description ? info->description : o.name;
            o.index = info->index;
            const char* vendor = self->sl.proplist_gets(info->proplist, "device.vendor.id");
            const char* product = self->sl.proplist_gets(info->proplist, "device.product.id");
            o.isCard = vendor && product && MatchesUsbId(vendor, self->owner.m_vendorId) &&
                       MatchesUsbId(product, self->owner.m_productId);
            self->pending.push_back(std::move(o));
            return;
        }
        if (eol == 0) return;
        // Then which of them is the default: the list is handed over once
        // that answer is in too.
        if (eol > 0)
            if (pa_operation* op = self->sl.context_get_server_info(self->context, &Connection::OnServer, self)) {
                self->sl.operation_unref(op);
                return;
            }
        // Also reached when the server request could not be made: the list then goes out without
        // the default having been looked up.
        self->Publish(eol > 0);
    }

    static void OnServer(pa_context*, const pa_server_info* info, void* data)
    {
        auto* self = static_cast<Connection*>(data);
        if (info && info->default_sink_name)
            for (SoundOutput& o : self->pending) o.isDefault = o.name == info->default_sink_name;
        self->Publish(true);
    }

    // Hands the gathered list over (when the server answered in full), and
    // asks again if it changed meanwhile.
    void Publish(bool complete)
    {
        asking = false;
        if (complete) {
            // The card's output first, then the others as the server has them.
            std::stable_sort(pending.begin(), pending.end(),
                             [](const SoundOutput& a, const SoundOutput& b) { return a.isCard && !b.isCard; });
            std::lock_guard lock(owner.m_mutex);
            owner.m_outputs = pending;
            owner.m_listed = true;
            ++owner.m_changes;
            owner.m_changed.notify_all();
        }
        if (askAgain) {
            askAgain = false;
            Ask();
        }
    }
};

OutputList::OutputList(int vendorId, int productId) : m_vendorId(vendorId), m_productId(productId) {}

OutputList::~OutputList() = default;

bool OutputList::Connect()
{
    // Done without m_mutex, because the destructor waits for a loop thread that may itself be
    // waiting for that mutex in a callback.
    m_connection.reset();
    {
        std::lock_guard lock(m_mutex);
        m_failed = false;
        m_listed = false;
        m_outputs.clear();
    }
    if (!m_libs && !(m_libs = SoundLibraries::Get())) return false;
    auto connection = std::make_unique<Connection>(*this, *m_libs);
    if (!connection->Start("HOLVENA PD7")) {
        DebugOutput("OutputList: no sound server to ask for its outputs\n");
        return false;
    }
    m_connection = std::move(connection);
    return true;
}

std::optional<std::vector<SoundOutput>> OutputList::Outputs(std::chrono::milliseconds wait)
{
    bool reconnect = !m_connection;
    if (!reconnect) {
        std::lock_guard lock(m_mutex);
        reconnect = m_failed;
    }
    if (reconnect && !Connect()) return std::nullopt;
    std::unique_lock lock(m_mutex);
    // The mutex is released while waiting, so Publish can get in. A wait of 0 just looks; once
    // listed, later calls return at once, even while a newer list is being gathered.
    m_changed.wait_for(lock, wait, [this] { return m_listed || m_failed; });
    if (!m_listed) return std::nullopt;
    return m_outputs;
}

// Rises with each list handed over, changed or not, and with a lost connection.
std::uint64_t OutputList::Changes() const
{
    std::lock_guard lock(m_mutex);
    return m_changes;
}

} // namespace pd7
