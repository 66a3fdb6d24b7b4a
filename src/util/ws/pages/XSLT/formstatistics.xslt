<?xml version="1.0"?>
<!-- The form's values before its chart is drawn (not part of the chart's request). -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" omit-xml-declaration="yes" encoding="UTF-8"/>
  <xsl:template match="/">
    <xsl:for-each select="/Database/Entries/*[1]/Body/Field"><xsl:copy-of select="."/></xsl:for-each>
  </xsl:template>
</xsl:stylesheet>
