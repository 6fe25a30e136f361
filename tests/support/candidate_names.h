#pragma once

// Words of every CPU, assembler and language the forms meet, and ordinary
// ones: what a name check must get right both ways, with each form's own
// words besides.

#include <algorithm>
#include <set>
#include <string>
#include <string_view>

namespace kestravo::testing {

// clang-format off
inline constexpr std::string_view kCandidateNames =
    "osabi osp asp segr6 segr7 tmm0 tmm7 safeseh no_dead_strip subsections_via_symbols section_x Section SECTION "
    "__FILE__ __LINE__ __SECT__ __NASM_VER__ __float32__ __utf16__ __x __x_ _tab _x _ _1 x__y "
    "atan2 frac hypot repr rta sign sint trunc tuple namespace register random rad deg bbr bbs rmb smb wdb "
    "NOT Not tab_2 sine_table wave_LENGTH "
    "a a0 a16 a32 a6 a7 a8 abs absolute ac0 acc adc add af ah ahx al align alignb alr anc and arr asize "
    "asl asr at ax axs b bank bbr0 bbr7 bbs0 bc bcc bcs beq bit bits bl black blue bmi bnd bnd0 bnd3 bne "
    "bp bpl bra brk brl brown bsr bss bvc bvs bx byte c caar cacr call ccf ccr cl clc cld cli clr clv "
    "cmp cmpsb cnop common cop cos cp cpd cpdr cpi cpir cpl cpu cpuid cpx cpy cr0 cr16 cr4 cr8 crp cs cx "
    "cyan d d0 d1 d7 d8 daa data data2 db dbf dbra dc dcb dcm dcp dd de debug dec default defb defined "
    "defl defm defs defw dex dey dfc di dil divs divu djnz dl do dq dr0 dr16 dr7 ds dt dtt0 dup dw dword "
    "dx dy dz e eax ebp ebx echo ecx edi edx eflags ei eip else end endif endm endmacro endp endr "
    "endstruc eor eq equ err es esi esp even evex ex exg exitm export ext extern exx f false far float "
    "foo fp fp0 fp7 fp8 fpcr fpiar fpsr fs ge global got gotpc gprel green gs gt h halt hi high hl hlt i "
    "iend if ifdef ifndef im import in inc incbin incdir include ind indr ini inir ins int inx iny ip "
    "iret irp irpc isc isp istruc itt0 ix ixh ixl iy iyh iyl jam jml jmp jmpf jp jr jsl jsr k0 k1 k7 k8 "
    "kil l las lax ld lda ldd lddr ldi ldir ldx ldy le lea link list lo local lock lodsb lookup loop low "
    "lse lsl lsr lt m macro macsr map mask mbar mm0 mm7 mmusr mod mov move movea movem moveq movsb msp "
    "muls mulu mvn mvp my_table nc ne near neg nobnd nop nosplit not nul nz o16 o32 odd or ora orange "
    "org osize otdr otir out outd outi oword p page pc pcr pe pea pei per pha phb phd phk php phx phy pi "
    "pla plb pld plp plt plx ply po pop proc processor ptr public purple push qword r r0 r15 r15d r16 r7 "
    "r8 r8b r8d r8w rambar rax rbp rbx rdi rdtsc red rel rep repe repne repnz rept repz required res "
    "resb resd resw ret reti retn rex rex2 rflags rip rl rla rlc rlca rld rmb0 rodata rol rombar ror "
    "roxl rr rra rrc rrca rrd rsi rsp rst rte rti rtl rts s sax sbc sbx scasb scf sec sectalign section "
    "sed seg segment sei sep set sfc shl short shr shx shy si sil sin sine sizeof sla sll slo smb1 smb7 "
    "sp spl sr sra sre srl srp ss ssp st st0 st7 st8 sta static stosb stp strict struc stx sty stz sub "
    "subroutine swap sym syscall tab table tas tax tay tc tcd tcs tdc text times title tlsie to tr3 tr7 "
    "tr8 trap trb true tsb tsc tst tsx tword txa txs txy tya tyx unlk urp use16 use32 use64 usp value "
    "values vbr vex vex2 vex3 w1 wai warning wave wdm white word wrt x xaa xacquire xba xce xdef xmm0 "
    "xmm15 xmm31 xmm32 xor xref xrelease y yellow ymm0 ymm31 yword z za0 zd0 zmm0 zmm31 zpc zword ";
// clang-format on

inline std::set<std::string> CandidateNames() {
    std::set<std::string> names;
    for (std::size_t from = 0, to; from < kCandidateNames.size(); from = to + 1) {
        to = std::min(kCandidateNames.find(' ', from), kCandidateNames.size());
        if (to > from) names.emplace(kCandidateNames.substr(from, to - from));
    }
    return names;
}

}  // namespace kestravo::testing
