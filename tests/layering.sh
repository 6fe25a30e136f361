#!/usr/bin/env bash
# Each folder of the product includes only the folders below it, and the
# core neither Qt nor the command line's TOML reader: a folder's row lists
# what it may include besides itself.
set -u
cd "$1"
declare -A may=(
    [evaluator]=""
    [table]="evaluator"
    [files]="evaluator table"
    [forms]="evaluator table files"
    [report]="evaluator table files forms"
    [cli]="evaluator table files forms report"
    [ui]="evaluator table files forms report"
)
core="evaluator table files forms report"
status=0
for folder in "${!may[@]}"; do
    [ -d "$folder" ] || continue
    while IFS=: read -r file line text; do
        included=${text#*\"}
        included=${included%%\"*}
        top=${included%%/*}
        [ "$top" = "$folder" ] && continue
        case " ${may[$folder]} " in *" $top "*) continue ;; esac
        echo "$file:$line: $folder/ may not include $included"
        status=1
    done < <(grep -rn --include='*.h' --include='*.cpp' '^#include "[a-z]*/' "$folder")
    case " $core " in
    *" $folder "*)
        if grep -rn --include='*.h' --include='*.cpp' -E '^#include <(Q[A-Za-z]*|qt[a-z/]*|toml\+\+/)' "$folder"; then
            echo "the core folder $folder/ includes Qt or toml++ (above)"
            status=1
        fi
        ;;
    esac
done
exit $status
