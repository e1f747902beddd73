// The driver session node: the root of the node tree and the holder of everything one driver object
// knows: options, identity, configuration, identification results and the call-context stack.
// The COM class (core/driver_object.h) adds the object root, the interfaces and the error reporter.
#pragma once
#include "core/call_context.h"
#include "core/config_store.h"
#include "core/error_reporter.h"
#include "core/identification.h"
#include "core/node.h"
#include "core/options.h"
#include "contracts/ienum_formatter.h"
#include "trace/trace_writer.h"
#include <memory>

namespace zk {

class IIoSession;
class CVisaComSession;

struct DriverIdentityRecord {
    CStrA driverPrefix;
    CStrA identifier;
    CStrA vendor;
    CStrA description;
    CStrA revision;
    CStrA groupCapabilities;
    CStrA supportedInstrumentModels;
    CStrA defaultModel;
    long specificationMinorVersion = 0;
    long specificationMajorVersion = 0;
    bool interchangeCheckSupported = false;
    long selfTestTimeout = 0;
    long disableTimeout = 0;
    long resetTimeout = 0;
    long coercionRecordLimit = 0;
};

// The driver's fixed identity.
DriverIdentityRecord MakeZelkorIdentity();

class CDriver : public CNode, public IEnumFormatter {
public:
    CDriver();

    // ---- CNode ----
    CDriver* GetDriver() noexcept override { return initialized_ ? this : nullptr; }
    bool IsInitialized() override { return initialized_; }
    const CallContextEntry& GetCurrentCallContext() override { return calls_.Head(); }
    bool IsCurrentModelSupported() override;
    CDriver* AsDriverNode() noexcept override { return this; }
    // The instrument-status poll the I/O session runs after each complete exchange: "*ESR?" while
    // QueryInstrumentStatus is on; the error bits (query, device, execution, command) give message 3,
    // an answer that is no number message 23.
    [[nodiscard]] HRESULT PollInstrumentStatus() override;

    CallContextList& CallContexts() noexcept { return calls_; }
    TraceWriter* GetTraceWriter() noexcept { return trace_.get(); }
    virtual CZelkorACPwrErrorReporter& Reporter() = 0;

    // ---- IEnumFormatter: forwarded to the model tables' formatter over this session ----
    [[nodiscard]] HRESULT FormatEnum(const CStrA& typeName, long value, CStrA& commandWord) override;
    [[nodiscard]] HRESULT FormatEnumWord(const CStrA& typeName, long value, CStrA& holder, std::string_view& word) override;
    [[nodiscard]] HRESULT ParseEnum(const CStrA& typeName, const CStrA& response, long* value) override;
    long GetMaxEnumLength(const CStrA& typeName) override;
    ISessionContext& Session() noexcept { return session_; }

    // ---- session state ----
    const OptionFlags& Options() const noexcept { return options_; }
    OptionFlags& MutableOptions() noexcept { return options_; }
    const OptionFlags& InitialOptions() const noexcept { return initialOptions_; }
    const DriverIdentityRecord& Identity() const noexcept { return identity_; }
    CStrA Model() const { return initialized_ ? model_ : CStrA(); }
    const CStrA& ConfiguredModel() const noexcept { return model_; }
    const CStrA& Manufacturer() const noexcept { return manufacturer_; }
    const CStrA& SerialNumber() const noexcept { return serialNumber_; }
    const CStrA& IdentificationReply() const noexcept { return identificationReply_; }
    const CStrA& FirmwareRevision() const noexcept { return firmwareRevision_; }
    const CStrA& LogicalName() const noexcept { return logicalName_; }
    const CStrA& ResourceDescriptor() const noexcept { return resourceDescriptor_; }
    const CStrA& DriverSetup() const noexcept { return driverSetup_; }
    CStrA LookupInitOption(std::string_view name) const;
    CStrA LookupDriverSetupOption(std::string_view name) const;
    // The configurable initial settings of the store (names in any case); false when absent or, for
    // the typed forms, not convertible. The string form answers only a setting stored as a string.
    bool GetInitialSetting(std::string_view name, VARIANT* value) const;
    bool GetInitialSettingBool(std::string_view name, bool* value) const;
    bool GetInitialSettingLong(std::string_view name, long* value) const;
    bool GetInitialSettingDouble(std::string_view name, double* value) const;
    bool GetInitialSettingString(std::string_view name, CStrA* value) const;
    // The repeated-capability names of the store.
    CStrA ResolveVirtualName(std::string_view name) const { return zk::ResolveVirtualName(store_, name); }
    bool IsVirtualName(std::string_view name) const { return zk::IsVirtualName(store_, name); }
    CStrA LookupMappedName(std::string_view name) const { return zk::LookupMappedName(store_, name); }
    CStrA ResolveRepCapName(std::string_view repCap, std::string_view name, const CStrA& defaultValue) const
    {
        return zk::ResolveRepCapName(store_, repCap, name, defaultValue);
    }
    bool ResetOnInitialize() const noexcept { return resetOnInitialize_; }
    bool IdQueryOnInitialize() const noexcept { return idQueryOnInitialize_; }

    // ---- the session life cycle (caller holds the driver's lock and a call context) ----
    [[nodiscard]] HRESULT InitializeSession(BSTR resourceName, VARIANT_BOOL idQuery, VARIANT_BOOL reset, BSTR optionString);
    [[nodiscard]] HRESULT CloseSession();
    // The option string: its DriverSetup part first, then the IVI pairs in the order written.
    [[nodiscard]] HRESULT ParseOptionString(std::string_view options);
    [[nodiscard]] HRESULT ParseDriverSetup(std::string_view text);
    [[nodiscard]] HRESULT ApplyDriverSetupValue(std::string_view name, std::string_view value);
    [[nodiscard]] HRESULT ProcessInitOption(std::string_view name, std::string_view value);

    // The default hooks' exchanges: the command text as it is (never used as a format), then for a
    // query the response read with its format into out. Without an open instrument session (a
    // member that exchanges even while simulating) both fail with message 12, as the session does.
    [[nodiscard]] virtual HRESULT SendCommand(const CStrA& command);
    [[nodiscard]] virtual HRESULT QueryCommand(const CStrA& command, const CStrA& responseFormat, void* out);

    // Releases the tree and detaches every child ever made; for the object's final release.
    void ShutDown() noexcept;
    DriverLink& Link() noexcept { return *link_.get(); }

    // The instrument session, open from Initialize (unless simulating) to Close: the VISA-COM session,
    // or in a test the session over a scripted device, which every exchange of the driver then
    // reaches, own hooks' included.
    virtual IIoSession& Io() noexcept;
    CVisaComSession& VisaSession() noexcept { return *io_; }
    bool IsIoOpen() const noexcept { return ioOpen_; }
    // What a member's result says of the link: a reply that did not fit its query (the
    // unexpected-response message, whoever read it) may mean the session is a reply behind.
    void NoteMemberResult(HRESULT hr) noexcept;

    // ---- what hooks ask of the driver beyond its session ----
    // Whether the identified instrument is one of the family whose readings are ready at once; the
    // driver class knows the pattern.
    virtual bool MatchedFamilyPattern() const noexcept { return false; }
    // The instrument's settling waits (after "*RST", during the self test, before a measurement's
    // reading); tests count them instead of sleeping.
    virtual void Pause(DWORD milliseconds) { Sleep(milliseconds); }
    // The wait between a measurement query and its reading, which the family's instruments skip.
    void SettlingPause()
    {
        if (!MatchedFamilyPattern()) Pause(500);
    }
    // When the driver last switched external synchronization on (the multimedia timer's
    // milliseconds); Initialize starts it. Read and written under the driver's lock only.
    void StartExternalSyncClock() noexcept;
    DWORD ExternalSyncEnabledTime() const noexcept { return externalSyncEnabled_; }

protected:
    ~CDriver();
    DriverIdentityRecord identity_;

    // The configuration step of Initialize: the store (when it names the resource), then the option
    // string; afterwards, also after a failure, the default model when simulating without one and
    // the Initialize-time copy of the options.
    [[nodiscard]] virtual HRESULT LoadConfiguration(BSTR resourceName, BSTR optionString);
    // Opens the instrument session. Simulating, there is nothing to open.
    [[nodiscard]] virtual HRESULT OpenIoSession();
    // Closes the instrument session when one is open, whatever Simulate says by now: a client that
    // switched simulation on after a real Initialize must not leave the resource open.
    virtual void CloseIoSession() noexcept;
    // "*CLS" unless simulating.
    [[nodiscard]] virtual HRESULT ClearInstrumentStatus();
    // "*IDN?" into the identification fields, unless simulating; the fields change only on success.
    [[nodiscard]] virtual HRESULT IdentifyInstrument();
    // Sends "*IDN?" and reads its answer, polled: lines not shaped like an identity answer (a late
    // reply an earlier session left on the link) are dropped and the read goes on, within one I/O
    // timeout in all. With none, the failure names the last line that came (the unexpected-response
    // message), or is the last read's timeout when nothing came.
    [[nodiscard]] HRESULT QueryIdentity(CStrA& reply);
    void SetIdentification(const CStrA& reply, const IdentificationFields& fields);
    // The reset that Initialize asks for: the class's own Reset member, nested in Initialize's call.
    [[nodiscard]] virtual HRESULT ResetForInitialize() { return S_OK; }
    [[nodiscard]] HRESULT InitializeNodeTree();

private:
    class SessionContext final : public ISessionContext {
    public:
        explicit SessionContext(CDriver& d) noexcept : d_(d) {}
        const CallContextEntry& GetCurrentCallContext() override { return d_.calls_.Head(); }
        const CStrA& GetModel() override
        {
            static const CStrA none;
            return d_.initialized_ ? d_.model_ : none;
        }
        IErrorReporter& GetErrorReporter() override { return d_.Reporter(); }
    private:
        CDriver& d_;
    };

    void ResetConfiguration();
    [[nodiscard]] HRESULT ApplyConfiguration(BSTR resourceName, std::string_view options);

    OptionFlags options_;
    OptionFlags initialOptions_;
    bool resetOnInitialize_ = false;
    bool idQueryOnInitialize_ = false;
    bool initialized_ = false;
    CStrA resourceName_;
    CStrA logicalName_;
    CStrA resourceDescriptor_;
    CStrA driverSetup_;
    CStrA manufacturer_;
    CStrA model_;
    CStrA serialNumber_;
    CStrA firmwareRevision_;
    CStrA identificationReply_;
    StoreConfiguration store_;  // initial settings and name maps of the last Initialize
    bool ioOpen_ = false;
    std::unique_ptr<CVisaComSession> io_;
    NoCaseMap<CStrA> initOptions_;
    NoCaseMap<CStrA> driverSetupOptions_;
    CallContextList calls_;
    SessionContext session_{*this};
    std::unique_ptr<class CEnumFormatter> enumFormatter_;
    std::unique_ptr<TraceWriter> trace_;
    ComPtr<DriverLink> link_;
    DWORD externalSyncEnabled_ = 0;
};

} // namespace zk
