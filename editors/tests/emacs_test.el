;;; emacs_test.el --- linemac-mode and eglot in Emacs, headless  -*- lexical-binding: t; -*-
;; Run as: emacs --batch -L editors/emacs -l editors/tests/emacs_test.el
;; with linemac-lsp on the PATH, and OUT and SCRATCH set. Byte-compiles
;; linemac-mode.el into SCRATCH (a warning fails), opens sample.lmac, and
;; writes to the file in OUT the major mode, the face at each position listed
;; in sample.emacs-faces, whether a table of other lines got their faces,
;; then the diagnostics (with the text each covers) and a definition that
;; eglot gets from linemac-lsp.

(require 'bytecomp)
(require 'linemac-mode)

(defvar linemac-test-lines nil)
(defun linemac-test-say (format-string &rest args)
  (push (apply #'format format-string args) linemac-test-lines))
(defun linemac-test-finish ()
  (with-temp-file (getenv "OUT")
    (insert (mapconcat #'identity (nreverse linemac-test-lines) "\n") "\n"))
  (kill-emacs 0))
(defun linemac-test-wait (predicate)
  "Wait up to 10 seconds for PREDICATE, reading the server's output."
  (let ((deadline (+ (float-time) 10)))
    (while (and (not (funcall predicate)) (< (float-time) deadline))
      (accept-process-output nil 0.05))
    (funcall predicate)))

(let ((byte-compile-error-on-warn t)
      (byte-compile-dest-file-function
       (lambda (_) (expand-file-name "linemac-mode.elc" (getenv "SCRATCH")))))
  (unless (byte-compile-file (locate-library "linemac-mode.el"))
    (linemac-test-say "linemac-mode.el does not byte-compile cleanly")))

(defconst linemac-test-dir (file-name-directory (or load-file-name buffer-file-name)))
(find-file (expand-file-name "sample.lmac" linemac-test-dir))
(linemac-test-say "mode %s" major-mode)
(font-lock-ensure)
(with-temp-buffer
  (insert-file-contents (expand-file-name "sample.emacs-faces" linemac-test-dir))
  (dolist (entry (split-string (buffer-string) "\n" t))
    (unless (string-prefix-p "#" entry)
      (let* ((fields (split-string entry))
             (line (string-to-number (nth 0 fields)))
             (column (string-to-number (nth 1 fields))))
        (with-current-buffer "sample.lmac"
          (goto-char (point-min))
          (forward-line (1- line))
          (forward-char (1- column))
          (linemac-test-say "%d %d %s" line column (or (get-text-property (point) 'face) "none")))))))

;; Lines the sample leaves out: (TEXT COLUMN FACE).
(defconst linemac-test-cases
  '(;; One pass from the left: a bad escape '\\', then a plain digit.
    ("x \\\\0 y" 3 font-lock-warning-face) ("x \\\\0 y" 4 font-lock-warning-face)
    ("x \\\\0 y" 5 nil)
    ("a \\" 3 nil)                        ; a backslash at the line's end
    ("# \\1 remark" 1 font-lock-comment-face) ("# \\1 remark" 3 font-lock-constant-face)
    ("#usemacro n\\1 z" 11 font-lock-function-name-face)
    ("#usemacro n\\1 z" 12 font-lock-constant-face) ("#usemacro n\\1 z" 15 nil)
    ;; A directive word ends only at a blank or the line's end.
    ("#macro\tname" 1 font-lock-comment-face) ("#macro\tname" 8 font-lock-comment-face)
    ("#macros x" 1 font-lock-comment-face) ("#endmacrox" 1 font-lock-comment-face)
    ("#usemacro" 1 font-lock-keyword-face) ("#endmacro" 9 font-lock-keyword-face)
    ("#macro  x" 1 font-lock-keyword-face) ("#macro  x" 9 nil)))
(dolist (case linemac-test-cases)
  (with-temp-buffer
    (insert (nth 0 case))
    (linemac-mode)
    (font-lock-ensure)
    (let ((face (get-text-property (nth 1 case) 'face)))
      (unless (eq face (nth 2 case))
        (linemac-test-say "%S column %d: %s, not %s" (nth 0 case) (nth 1 case) face (nth 2 case))))))
(linemac-test-say "the other lines' faces checked")

;; M-x eglot, as a user starts it: the server comes from the registration.
(require 'eglot)
(call-interactively #'eglot)
(unless (linemac-test-wait (lambda () (flymake-diagnostics)))
  (linemac-test-say "no diagnostics came"))
(dolist (diagnostic (sort (flymake-diagnostics)
                          (lambda (a b) (< (flymake-diagnostic-beg a) (flymake-diagnostic-beg b)))))
  ;; eglot's text: "SOURCE [CODE]: MESSAGE".
  (let ((text (flymake-diagnostic-text diagnostic)))
    (linemac-test-say "diagnostic %d %s %s over %S" (line-number-at-pos (flymake-diagnostic-beg diagnostic))
                      (flymake-diagnostic-type diagnostic) (substring text 0 (string-search ":" text))
                      (buffer-substring-no-properties (flymake-diagnostic-beg diagnostic)
                                                      (flymake-diagnostic-end diagnostic)))))
(goto-char (point-min))
(forward-line 5)
(forward-char 11)
(dolist (item (xref-backend-definitions 'eglot (xref-backend-identifier-at-point 'eglot)))
  (linemac-test-say "definition %d" (xref-location-line (xref-item-location item))))
(eglot-shutdown (eglot-current-server))
(linemac-test-finish)
;;; emacs_test.el ends here
