# bash completion for the w5 tools: w5asm, w5vm, w5vm-bounds, w5dis, w5db, w5db-bounds, w5lsp
# and kilnmake. Installed once per command name, so bash-completion loads it when
# any of them is first completed.

# Program names for the VM: the .w5obj and .w5obj.bz2 files below the word
# typed so far, offered without their suffix (the form the VM expects).
_w5_programs()
{
    local cur=$1 file
    local -a found=()
    shopt -s nullglob
    for file in "$cur"*.w5obj "$cur"*.w5obj.bz2; do
        file=${file%.bz2}
        found+=("${file%.w5obj}")
    done
    shopt -u nullglob
    COMPREPLY+=($(printf '%s\n' "${found[@]}" | sort -u))
    # Directories, to walk into.
    COMPREPLY+=($(compgen -d -S / -- "$cur"))
}

# Files with the given suffixes below the word typed so far, and directories.
_w5_files()
{
    local cur=$1 suffix
    shift
    for suffix in "$@"; do
        COMPREPLY+=($(compgen -f -X "!*$suffix" -- "$cur"))
    done
    COMPREPLY+=($(compgen -d -S / -- "$cur"))
}

# Completion of a VM's command line; $1 lists its options.
_w5_vm_line()
{
    local options=$1 cur prev i
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    # Everything after -args belongs to the program.
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -args ]] && return
    done
    case $prev in
    -C|-S|-T) return ;;
    esac
    if ((COMP_CWORD == 1)) && [[ $cur != -* ]]; then
        _w5_programs "$cur"
    elif [[ $cur == -M* ]]; then
        COMPREPLY=($(compgen -W "-Mw5math -Mw5mathfp -Mw5file -Mw5string -Mw5memobj" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    fi
}

_w5vm() { _w5_vm_line "-C -S -q --quiet -M -args -T -P -J -Jdump -? --help --version"; }
_w5vm_bounds() { _w5_vm_line "-C -S -q --quiet -M -args -T -P -J -Jdump -? --help --version"; }
_w5db() { _w5_vm_line "-C -S -q --quiet -M -args -x --bounds --help --version"; }
_w5db_bounds() { _w5_vm_line "-C -S -q --quiet -M -args -x --help --version"; }

# Completion of a tool whose first word is a file with one of the given
# suffixes; $1 lists its options.
_w5_file_line()
{
    local options=$1 cur=${COMP_WORDS[COMP_CWORD]}
    shift
    COMPREPLY=()
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
    elif ((COMP_CWORD == 1)); then
        _w5_files "$cur" "$@"
    fi
}

_w5asm() { _w5_file_line "-sizes -pack -l --no-debug -w --quiet --help --version" .w5asm; }
_w5dis() { _w5_file_line "-l --no-debug --help --version" .w5obj .w5obj.bz2; }

_w5lsp() { COMPREPLY=($(compgen -W "--stdio --help --version" -- "${COMP_WORDS[COMP_CWORD]}")); }

_kilnmake()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}
    COMPREPLY=()
    [[ $prev == -j ]] && return
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "-j -k --keep-going --deps --explain -n --clean --compdb -q --help --version" -- "$cur"))
    else
        COMPREPLY=($(compgen -W "force" -- "$cur"))
        _w5_files "$cur" .txt
    fi
}

complete -F _w5vm w5vm
complete -F _w5vm_bounds w5vm-bounds
complete -F _w5db w5db
complete -F _w5db_bounds w5db-bounds
complete -F _w5asm w5asm
complete -F _w5dis w5dis
complete -F _w5lsp w5lsp
complete -F _kilnmake kilnmake
