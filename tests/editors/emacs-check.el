;;; emacs-check.el --- run by emacs-test.sh: morva-mode on the guide  -*- lexical-binding: t -*-
;; Loads the guide (its name picks the mode), fontifies it and checks the faces at a table of
;; places, then the comment settings and the compile command.  Exits 1 after any failure.

(defvar morva-check-failures nil)
(defun morva-check (ok what)
  (unless ok (push what morva-check-failures)))

(find-file (getenv "MORVA_GUIDE"))
(morva-check (eq major-mode 'morva-mode) (format "the guide opens in %s" major-mode))
(font-lock-ensure)

;; A piece of a line, the text in it, and the face expected there.
(dolist (row '((".ST 0" ".ST" font-lock-keyword-face)
               (".ST 0" "0" font-lock-constant-face)
               (".. guide.mor" "guide" font-lock-comment-face)
               (".IG The page" "page" font-lock-comment-face)
               (".TR b D 111 ." ".TR" font-lock-keyword-face)
               (".TR b D 111 ." "111" font-lock-constant-face)
               (".TR t H 54 4D ." "H 54" font-lock-type-face)
               ("    ; nothing to send" "nothing" font-lock-comment-face)
               (".DM head" "DM" font-lock-keyword-face)
               ("\\\\sec\\\\.  ^($0^)$0" "^(" morva-escape-face)
               ("\\\\sec\\\\.  ^($0^)$0" "$0" font-lock-variable-name-face)
               ("\\\\sec\\\\.  $0" "\\\\#\\\\" font-lock-builtin-face)
               ("^(\\prog\\^)\\prog\\" "\\prog\\" font-lock-variable-name-face)
               ("Copyright ~c 2026" "~c" font-lock-constant-face)
               ("^bbold^n" "^b" font-lock-preprocessor-face)
               (".OH /" "OH" font-lock-keyword-face)
               (".OH /" "Guide" font-lock-string-face)
               (".OH /" "#" font-lock-builtin-face)
               (".head /Getting" "head" font-lock-function-name-face)
               (".head /Getting" "Getting" nil)))
  (let ((piece (nth 0 row)) (at (nth 1 row)) (face (nth 2 row)))
    (goto-char (point-min))
    (if (not (search-forward piece nil t))
        (morva-check nil (format "no %S in the guide" piece))
      (goto-char (match-beginning 0))
      (search-forward at (line-end-position))
      (let ((got (get-text-property (match-beginning 0) 'face)))
        (morva-check (eq got face)
                     (format "line %d %S at %S: %S, not %S" (line-number-at-pos) piece at
                             got face))))))

(morva-check (equal comment-start ".. ") (format "comment-start is %S" comment-start))
(morva-check (equal compile-command "morva --check guide.mor")
             (format "compile-command is %S" compile-command))

(if (null morva-check-failures)
    (kill-emacs 0)
  (dolist (f (reverse morva-check-failures)) (message "emacs test: %s" f))
  (kill-emacs 1))
