# bash completion for kestravo-cli                        -*- shell-script -*-

_kestravo_cli()
{
    local cur prev words cword split
    _init_completion -s || return

    # Options whose value is one of a few words.
    local -A choices=(
        [--format]="be le be16 le16 text c h motorola asm gas ca65 64tass kickass acme dasm xa nasm z80"
        [--type]="s8 u8 s16 u16"
        [--overflow]="wrap clamp error"
        [--radix]="dec hex"
        [--split]="lohi"
    )
    # Options whose value is a formula, a number or a name: nothing to offer.
    local free=" --values --amplitude --frequency --angle --offset --soften --formula --name --per-line --threads "
    local output="-o --output --format --type --overflow --radix --name --per-line --split --threads --help"
    local -A verbs=(
        [eval]="--hex --help"
        [sine]="--values --amplitude --frequency --angle --offset --soften $output"
        [formula]="--values --formula $output"
        [build]="--check --threads --help"
    )

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "${!verbs[*]} --help --version" -- "$cur"))
        return
    fi
    if [[ -n ${choices[$prev]-} ]]; then
        COMPREPLY=($(compgen -W "${choices[$prev]}" -- "$cur"))
        return
    fi
    case $prev in
        -o | --output)
            _filedir
            return
            ;;
    esac
    [[ $free == *" $prev "* ]] && return
    $split && return

    local verb=${words[1]} word
    [[ -n ${verbs[$verb]-} ]] || return
    # After "--" every word is a formula.
    for word in "${words[@]:2:cword-2}"; do
        [[ $word == -- ]] && return
    done
    # eval's arguments are formulas; offer its options only to a dash.
    [[ $verb == eval && $cur != -* ]] && return
    # build's argument is a tables file.
    if [[ $verb == build && $cur != -* ]]; then
        _filedir toml
        return
    fi
    COMPREPLY=($(compgen -W "${verbs[$verb]}" -- "$cur"))
} &&
    complete -F _kestravo_cli kestravo-cli

# ex: filetype=sh
