// The output interfaces this layer implements, as the driver class takes them: for each interface
// an overload of ImplementationOf names the class template (over the driver class) that implements
// its members, and the driver class derives from that in place of the bare interface. Declarations
// only: nothing here is called.
#pragma once
#include "output/current.h"
#include "output/frequency.h"
#include "output/impedance.h"
#include "output/interharmonics.h"
#include "output/list.h"
#include "output/output_root.h"
#include "output/phase.h"
#include "output/pulse.h"
#include "output/voltage.h"
#include "output/waveform.h"
#include "output/waveform_arbitrary.h"
#include "ZelkorACPwr/IZelkorACPwrOutput.h"
#include "ZelkorACPwr/IZelkorACPwrOutputCurrent.h"
#include "ZelkorACPwr/IZelkorACPwrOutputFrequency.h"
#include "ZelkorACPwr/IZelkorACPwrOutputImpedance.h"
#include "ZelkorACPwr/IZelkorACPwrOutputInterharmonics.h"
#include "ZelkorACPwr/IZelkorACPwrOutputList.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPhase.h"
#include "ZelkorACPwr/IZelkorACPwrOutputPulse.h"
#include "ZelkorACPwr/IZelkorACPwrOutputVoltage.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveform.h"
#include "ZelkorACPwr/IZelkorACPwrOutputWaveformArbitrary.h"

namespace zk {

class ZelkorACPwr;

template <class T>
struct OutputLayer {
    using type = T;
};

OutputLayer<OutputImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutput*);
OutputLayer<OutputCurrentImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputCurrent*);
OutputLayer<OutputFrequencyImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputFrequency*);
OutputLayer<OutputPhaseImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputPhase*);
OutputLayer<OutputPulseImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputPulse*);
OutputLayer<OutputVoltageImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputVoltage*);
OutputLayer<OutputImpedanceImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputImpedance*);
OutputLayer<OutputInterharmonicsImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputInterharmonics*);
OutputLayer<OutputListImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputList*);
OutputLayer<OutputWaveformImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputWaveform*);
OutputLayer<OutputWaveformArbitraryImpl<ZelkorACPwr>> ImplementationOf(IZelkorACPwrOutputWaveformArbitrary*);

} // namespace zk
