# Typing Russian text through the X server key by key, for the scripts that drive the programs.
# Sourced, not run; type_phrase calls the caller's fail when a character has no key.

# The X key names of the Russian letters and of the punctuation the phrases use.
declare -A key_of=([" "]=space [","]=comma ["."]=period ["?"]=question ["!"]=exclam ["-"]=minus)
letters=(а:a б:be в:ve г:ghe д:de е:ie ё:io ж:zhe з:ze и:i й:shorti к:ka л:el м:em н:en о:o п:pe
  р:er с:es т:te у:u ф:ef х:ha ц:tse ч:che ш:sha щ:shcha ъ:hardsign ы:yeru ь:softsign э:e ю:yu я:ya)
for pair in "${letters[@]}"; do
  letter=${pair%%:*} name=${pair#*:}
  key_of[$letter]=Cyrillic_$name
  key_of[${letter^^}]=shift+Cyrillic_$name
done

type_phrase() {
  local text=$1 keys=() i
  for ((i = 0; i < ${#text}; i++)); do
    [[ -n ${key_of[${text:i:1}]:-} ]] || fail "no key for «${text:i:1}»"
    keys+=("${key_of[${text:i:1}]}")
  done
  xdotool key --delay 20 "${keys[@]}"
}
